#pragma once
// The in-run buttons of the consumables the player owns: a head start (a hoverbike flight)
// and a score booster (one more point of multiplier). The main page makes one per kind owned
// when a run starts; a press takes one from the wallet and tells the hero
// (events::ConsumableUsed); each counts down what is left and closes when none is.
#include <string>

#include "engine/core/object.h"

namespace velgrim {

class ButtonItemBuy : public vg::Component {
 public:
  std::string codeItem;  // "headStart" or "scoreBooster"

  // The button's press: uses one, only while the run plays (see the .cpp for the rules).
  void ClickButton();
  void Awake() override;
  // The lock picture ("IconLock") shows while a head start may not be used.
  void ShowLock(bool locked);

  static constexpr const char* kHeadStart = "headStart";
  static constexpr const char* kScoreBooster = "scoreBooster";
};

}  // namespace velgrim
