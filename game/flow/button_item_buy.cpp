/*
 * Turns a press on a consumable's button into one use: codeItem picks the stock to spend and the
 * event's item, the wallet pays, and listeners are told. The checks on the run and the guide come
 * before the spend, so a press they refuse costs nothing. The lock picture is driven apart from
 * presses, by the event Awake subscribes to.
 */
#include "game/flow/button_item_buy.h"

#include "engine/anim/animator.h"
#include "engine/ui/graphic.h"
#include "game/core/game_events.h"
#include "game/flow/flow_text.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/state/wallet.h"

namespace velgrim {

void ButtonItemBuy::Awake() {
  // The head start's lock follows whether a flight may start (tunnels, roofs, the guide).
  Listen<events::HoverbikeAllowedChanged>([this](const events::HoverbikeAllowedChanged& e) {
    // A score booster's button gets this event too, but leaves its lock alone.
    if (codeItem == kHeadStart) ShowLock(!e.allowed);
  });
}

void ButtonItemBuy::ClickButton() {
  if (Modules::statusGame != StatusGame::play) return;
  Balance stock;
  TypeItems used;
  if (codeItem == kHeadStart) {
    // No flight inside a tunnel or under a roof, and in the guide only at its last step.
    if (!Modules::allowUseHoverbike) return;
    if (Modules::gameGuide == "YES") {
      if (Modules::stepGuide != 5) return;
      Modules::stepGuide = 6;
      Publish(events::GuideStep{6});
      Modules::gameGuide = "NO";
      SaveProfile(Modules::gameGuide);
      Invoke(1, [] { Publish(events::GuideEnded{}); });
    }
    stock = Balance::headStarts;
    used = TypeItems::headStart;
  } else if (codeItem == kScoreBooster) {
    if (Modules::gameGuide == "YES") return;
    stock = Balance::scoreBoosters;
    used = TypeItems::scoreBooster;
  } else {
    return;
  }
  // The use is announced only once the wallet has paid for it.
  if (!Wallet::Spend(stock, 1)) return;
  Publish(events::ConsumableUsed{used});
  const int left = Wallet::Amount(stock);
  SetText(gameObject()->FindChildByName("Number"), std::to_string(left));
  // With 2 owned, a press leaves 1 and the button stays; the next leaves 0 and closes it.
  if (left <= 0)
    if (auto* anim = gameObject()->GetComponent<vg::Animator>()) anim->SetTrigger("TriClose");
}

void ButtonItemBuy::ShowLock(bool locked) {
  vg::Object* lock = gameObject()->FindChildByName("IconLock");
  if (!lock) return;
  if (auto* img = lock->GetComponent<vg::ui::Image>()) img->SetEnabled(locked);
  for (vg::Object* child : lock->children()) child->SetActive(locked);
}

}  // namespace velgrim
