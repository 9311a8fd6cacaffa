#pragma once
// The countdown of a timed power-up: one panel per active kind in the run interface's
// column, counting physics steps, showing the remaining share, and ending the power-up on
// the hero when it closes.
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/track/item_kinds.h"

namespace velgrim {

class PanelShowUseItem : public vg::Component {
 public:
  int numberSlot = 0;
  TypeItems codeItemNow = TypeItems::hoverboard;
  vg::Vec2 timeUseItem{0, 0};
  bool handleContent = true;

  int totalTime() const { return totalTime_; }
  int runTimeCool() const { return runTimeCool_; }
  // The share of time left, as the "RunTime" bar shows it (1 full, 0 empty).
  float fillAmount() const { return fill_; }
  bool closing() const { return closing_; }

  // A new duration drawn from (x, y): whole seconds, as physics steps; elapsed back to 0.
  void ResetTime(vg::Vec2 range);
  // Ends the countdown now; with handleContentInput the power-up ends when the panel closes.
  void RemovePanel(bool handleContentInput);

  // The live panel of a kind, or null.
  static PanelShowUseItem* Find(TypeItems kind);
  static const std::vector<PanelShowUseItem*>& All();

  void Awake() override;
  void OnEnable() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  // A panel object of the plain column goes back to a pool when it closes, for the next.
  bool pooled = false;
  static PanelShowUseItem* TakeFromPool();

 private:
  void DestroyPanel();
  void Release();
  void ShowFill();
  int totalTime_ = 0;
  int runTimeCool_ = 0;
  float fill_ = 1;
  bool closing_ = false;
  bool started_ = false;
};

// Duration range of a power-up kind with its upgrade level added at both ends.
vg::Vec2 GetTimeItemUse(TypeItems codeItem);
// Whole seconds as physics steps of the running world, rounded up.
int SecondsToTimePerFrame(int seconds);
// Starts or restarts the countdown of a kind, with the icon at iconIndex of listIconItem.
PanelShowUseItem* SetPanelShowItem(TypeItems codeItem, int iconIndex);
// Whether the head start may be used now; tells the in-run button when it changes.
void SetAllowHoverbike(bool valueSet);

}  // namespace velgrim
