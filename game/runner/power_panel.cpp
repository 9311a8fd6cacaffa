/*
 * Runs the countdown panels of timed power-ups, from pickup to the call that ends the power on the
 * hero. SetPanelShowItem restarts the open panel of a kind, or sets up one in a free slot with a
 * duration drawn in physics steps. FixedUpdate counts those steps, and at the end DestroyPanel
 * tells the hero, closes the gap in the slots and hands over to Release. Panels are found through
 * a static live list, and closed plain ones wait in a static pool. A panel must leave the live
 * list before it is pooled or destroyed, or lookups would still return it.
 */
#include "game/runner/power_panel.h"

#include <algorithm>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "game/runner/hero_controller.h"
#include "game/runner/power_timing.h"
#include "game/runner/runner_hooks.h"
#include "game/runner/runner_util.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {

// Awake adds a new panel here and TakeFromPool adds a reused one. Release and OnDestroy take it
// out.
std::vector<PanelShowUseItem*>& Live() {
  static std::vector<PanelShowUseItem*> panels;
  return panels;
}

// Inactive panels waiting for reuse, taken from the back, so the last one closed is the first one
// used.
std::vector<PanelShowUseItem*>& Pool() {
  static std::vector<PanelShowUseItem*> panels;
  return panels;
}

// Does nothing when the panel is not in the list, so OnDestroy can call it for both lists after
// Release has already run.
void Forget(std::vector<PanelShowUseItem*>& v, PanelShowUseItem* p) { v.erase(std::remove(v.begin(), v.end(), p), v.end()); }

// While one of these is set, panels other than jetpack and hoverbike hold their count.
bool ClimbActive() { return Modules::useJumper || Modules::useRocket || Modules::useCable; }

HeroController* Hero() {
  return Modules::mainCharacter ? Modules::mainCharacter->GetComponent<HeroController>() : nullptr;
}

// The column the panels live in; a scene without the run interface gets a plain holder.
vg::Object* Column() {
  // The destroyed check matters because the static pointer can outlive the object it names.
  if (Modules::containMesItems && !Modules::containMesItems->destroyed()) return Modules::containMesItems;
  vg::World& w = vg::World::Current();
  vg::Object* holder = w.Find("PowerUpPanels");
  if (!holder) holder = w.CreateObject("PowerUpPanels");
  return holder;
}

}  // namespace

// Range (8, 10) at level 3 with 2 per level gives (14, 16). Kinds without a case of their own, the
// hoverboard among them, use the skis values.
vg::Vec2 GetTimeItemUse(TypeItems codeItem) {
  const float per = Modules::timeAddPerLevel;
  switch (codeItem) {
    case TypeItems::sneaker: return DurationWithLevel(Modules::timeUsePower, Modules::levelUpgradePower, per);
    case TypeItems::magnet: return DurationWithLevel(Modules::timeUseMagnet, Modules::levelUpgradeMagnet, per);
    case TypeItems::jetpack: return DurationWithLevel(Modules::timeUseRocket, Modules::levelUpgradeRocket, per);
    case TypeItems::xpoint: return DurationWithLevel(Modules::timeUseXPoint, Modules::levelUpgradeXPoint, per);
    case TypeItems::hoverbike: return DurationWithLevel(Modules::timeUseCable, Modules::levelUpgradeCable, per);
    default: return DurationWithLevel(Modules::timeUseSkis, Modules::levelUpgradeSkis, per);
  }
}

int SecondsToTimePerFrame(int seconds) {
  return SecondsToSteps(static_cast<float>(seconds), vg::World::Current().time.fixedDeltaTime);
}

// Returns early on an unchanged value, so the hook runs only on a real change.
void SetAllowHoverbike(bool valueSet) {
  if (valueSet == Modules::allowUseHoverbike) return;
  Modules::allowUseHoverbike = valueSet;
  if (Hooks().allowHoverbikeChanged) Hooks().allowHoverbikeChanged(valueSet);
}

// ---- The panel ------------------------------------------------------------------------------------

PanelShowUseItem* PanelShowUseItem::Find(TypeItems kind) {
  for (PanelShowUseItem* p : Live())
    if (p->codeItemNow == kind && !p->destroyed()) return p;
  return nullptr;
}

const std::vector<PanelShowUseItem*>& PanelShowUseItem::All() { return Live(); }

void PanelShowUseItem::Awake() { Live().push_back(this); }

void PanelShowUseItem::OnDestroy() {
  Forget(Live(), this);
  Forget(Pool(), this);
}

// The caller must still set the kind, slot and time and activate the object. Awake does not run
// again on a reused panel, so it is put back in the live list here.
PanelShowUseItem* PanelShowUseItem::TakeFromPool() {
  auto& pool = Pool();
  while (!pool.empty()) {
    PanelShowUseItem* p = pool.back();
    pool.pop_back();
    // Already popped, so a dead entry is dropped for good and the search goes on.
    if (p->destroyed() || p->gameObject()->destroyed()) continue;
    Live().push_back(p);
    return p;
  }
  return nullptr;
}

void PanelShowUseItem::Release() {
  closing_ = true;
  Forget(Live(), this);
  if (pooled) {
    gameObject()->SetActive(false);
    // A run can end while the delayed DestroyPanel is pending. Left in place, that call would
    // close the panel after its reuse for another power-up.
    CancelInvoke();
    Pool().push_back(this);
  } else {
    world().Destroy(gameObject());
  }
}

// Draws the duration on the first activation only. A reused panel has had its ResetTime before
// SetActive, and a second draw would replace that result.
void PanelShowUseItem::OnEnable() {
  if (started_) return;
  started_ = true;
  ResetTime(timeUseItem);
}

void PanelShowUseItem::ResetTime(vg::Vec2 range) {
  timeUseItem = range;
  // With a fixed step of 0.02 s, a draw of 10 seconds becomes 500 steps.
  totalTime_ = SecondsToTimePerFrame(DrawWholeSeconds(range, vg::Random::Game()));
  runTimeCool_ = 0;
  closing_ = false;
  fill_ = 1;
  ShowFill();
}

void PanelShowUseItem::RemovePanel(bool handleContentInput) {
  handleContent = handleContentInput;
  // The next FixedUpdate sees a full count and takes the normal closing path, even while counting
  // is on hold.
  runTimeCool_ = totalTime_;
}

void PanelShowUseItem::ShowFill() {
  if (Hooks().panelFill) Hooks().panelFill(gameObject(), fill_);
}

void PanelShowUseItem::FixedUpdate() {
  if (Modules::statusGame == StatusGame::over) {
    // The run ended: no end handling, the continue rules clear the flags.
    Release();
    return;
  }
  if (closing_) return;
  if (runTimeCool_ < totalTime_) {
    const bool flight = codeItemNow == TypeItems::jetpack || codeItemNow == TypeItems::hoverbike;
    // Flight kinds count on through the climb they cause. The others need the run to be in play
    // and no climb active, so their time is not used up in the air.
    if (flight || (Modules::statusGame == StatusGame::play && !ClimbActive())) ++runTimeCool_;
    // With 500 steps in all and 125 gone the bar shows 0.75. A total of 0 would divide by zero, so
    // it shows empty and closes in this same step.
    fill_ = totalTime_ > 0 ? static_cast<float>(totalTime_ - runTimeCool_) / static_cast<float>(totalTime_) : 0;
    ShowFill();
  }
  if (runTimeCool_ >= totalTime_) {
    // Set before the delayed call, so later steps return early and DestroyPanel is scheduled once.
    // The panel keeps its slot during the 0.3 seconds.
    closing_ = true;
    fill_ = 0;
    ShowFill();
    FireTrigger(gameObject(), "TriClose");
    Invoke(0.3f, [this] { DestroyPanel(); });
  }
}

void PanelShowUseItem::DestroyPanel() {
  if (handleContent) {
    if (HeroController* hero = Hero()) {
      switch (codeItemNow) {
        case TypeItems::sneaker: hero->RemovePowerItem(); break;
        case TypeItems::magnet: hero->RemoveMagnetItem(true); break;
        case TypeItems::xpoint: hero->RemoveXPointItem(); break;
        case TypeItems::hoverboard: hero->RemoveSkisItem(true); break;
        default: break;
      }
    }
  }
  // Slots of the same parity close up, the others stay: with 0, 1, 2 and 4 in use, closing 2 moves
  // 4 to 2. Release erases from this list, so it has to wait until the loop is over.
  for (PanelShowUseItem* p : Live()) {
    if (p == this || p->destroyed()) continue;
    if (p->numberSlot > numberSlot && (p->numberSlot % 2) == (numberSlot % 2)) {
      p->numberSlot -= 2;
      if (Hooks().panelMoved) Hooks().panelMoved(p->gameObject(), p->numberSlot);
    }
  }
  // Out of the live list at once, so a new pickup in this frame makes a fresh panel.
  Release();
}

PanelShowUseItem* SetPanelShowItem(TypeItems codeItem, int iconIndex) {
  // A panel that is already closing is not restarted; the pickup gets another one.
  if (PanelShowUseItem* p = PanelShowUseItem::Find(codeItem); p && !p->closing()) {
    ClearTrigger(p->gameObject(), "TriOpen");
    ClearTrigger(p->gameObject(), "TriClose");
    FireTrigger(p->gameObject(), "TriOpen");
    p->ResetTime(GetTimeItemUse(codeItem));
    return p;
  }
  const bool consumables = Modules::totalHeadStart > 0 || Modules::totalScoreBooster > 0;
  std::vector<int> used;
  for (PanelShowUseItem* p : PanelShowUseItem::All())
    if (!p->destroyed()) used.push_back(p->numberSlot);
  std::sort(used.begin(), used.end());
  int slot = consumables ? 1 : 0;
  if (!used.empty()) {
    // Two past the highest slot is far enough to meet a free one, even when only odd slots count.
    // Slots 0, 1 and 3 in use give 2, or 5 when consumables are owned.
    const int top = used.back() + 2;
    for (int s = 0; s <= top; ++s) {
      if (consumables && s % 2 == 0) continue;
      if (!std::binary_search(used.begin(), used.end(), s)) {
        slot = s;
        break;
      }
    }
  }
  vg::World& w = vg::World::Current();
  vg::Object* panel = Hooks().makePanel ? Hooks().makePanel(slot, iconIndex) : nullptr;
  PanelShowUseItem* comp = nullptr;
  if (!panel) comp = PanelShowUseItem::TakeFromPool();
  if (comp) {
    panel = comp->gameObject();
    comp->numberSlot = slot;
    comp->codeItemNow = codeItem;
    comp->handleContent = true;
    // Must come before SetActive, since OnEnable draws no time for a reused panel.
    comp->ResetTime(GetTimeItemUse(codeItem));
    panel->SetActive(true);
  } else {
    const bool plain = !panel;
    if (plain) panel = w.CreateObject("PanelUseItem");
    panel->SetParent(Column(), false);
    // OnEnable reads timeUseItem, so the scope covers the assignments that follow AddComponent.
    vg::World::BuildScope scope(w);
    comp = panel->AddComponent<PanelShowUseItem>();
    // Only objects created here return to the pool; those from the makePanel hook are destroyed on
    // release.
    comp->pooled = plain;
    comp->numberSlot = slot;
    comp->codeItemNow = codeItem;
    comp->timeUseItem = GetTimeItemUse(codeItem);
  }
  if (Hooks().panelNumber)
    Hooks().panelNumber(panel, codeItem == TypeItems::hoverboard ? Modules::totalSkis - 1 : -1);
  FireTrigger(panel, "TriOpen");
  return comp;
}

}  // namespace velgrim
