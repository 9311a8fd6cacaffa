#include "game/flow/button_item_buy.h"

#include "engine/anim/animator.h"
#include "engine/ui/graphic.h"
#include "game/flow/flow_links.h"
#include "game/flow/flow_text.h"
#include "game/flow/page_main_game.h"
#include "game/state/modules.h"

namespace velgrim {

void ButtonItemBuy::ClickButton() {
  if (Modules::statusGame != StatusGame::play) return;
  int* stock = nullptr;
  if (codeItem == kHeadStart) {
    // No flight inside a tunnel or under a roof, and in the guide only at its last step.
    if (!Modules::allowUseHoverbike) return;
    if (Modules::gameGuide == "YES") {
      if (Modules::stepGuide != 5) return;
      Modules::stepGuide = 6;
      if (PageMainGame* page = PageMainGame::Main()) page->ShowGuideStep(6);
      if (Modules::panelGameGuide)
        if (vg::Object* icon = Modules::panelGameGuide->FindChildByName("IconItemBuy"))
          if (auto* img = icon->GetComponent<vg::ui::Image>()) img->SetEnabled(false);
      Modules::gameGuide = "NO";
      Modules::SaveGameGuide();
      if (PageMainGame* page = PageMainGame::Main()) page->RemoveGuideLater(1);
    }
    if (Modules::totalHeadStart <= 0) return;
    --Modules::totalHeadStart;
    Modules::SaveHeadStart();
    stock = &Modules::totalHeadStart;
  } else if (codeItem == kScoreBooster) {
    if (Modules::gameGuide == "YES" || Modules::totalScoreBooster <= 0) return;
    --Modules::totalScoreBooster;
    Modules::SaveScoreBooster();
    stock = &Modules::totalScoreBooster;
  } else {
    return;
  }
  if (Links().useConsumable) Links().useConsumable(codeItem);
  SetText(gameObject()->FindChildByName("Number"), std::to_string(*stock));
  if (*stock <= 0)
    if (auto* anim = gameObject()->GetComponent<vg::Animator>()) anim->SetTrigger("TriClose");
}

void ButtonItemBuy::ShowLock(bool locked) {
  vg::Object* lock = gameObject()->FindChildByName("IconLock");
  if (!lock) return;
  if (auto* img = lock->GetComponent<vg::ui::Image>()) img->SetEnabled(locked);
  for (vg::Object* child : lock->children()) child->SetActive(locked);
}

void ShowHeadStartLock(bool locked) {
  if (!Modules::containButtonBuy) return;
  for (vg::Object* b : Modules::containButtonBuy->children())
    if (auto* button = b->GetComponent<ButtonItemBuy>(); button && button->codeItem == ButtonItemBuy::kHeadStart)
      button->ShowLock(locked);
}

}  // namespace velgrim
