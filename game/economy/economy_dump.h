#pragma once
// Facts about the economy for the program's state dump: what the shop's rows say, the boxes
// opened and their last reward, the rewarded videos shown, the hero and board of the run,
// and how long the first power-up of each kind taken lasted (its upgrade level included).
#include <string>

#include "engine/core/world.h"

namespace velgrim {

// stateJson (an object) with an "economy" member added:
//   {"heroInRun", "boardInRun", "shopNotes" {row: text}, "mysteryBox" {"opened", "lastKind",
//    "lastAmount"}, "rewardedVideos" {"shown", "completed", "closedEarly", "showing"},
//    "powerUpSeconds" {kind: seconds}}
// Returns stateJson unchanged when it is not a JSON object.
std::string WithEconomyFacts(const std::string& stateJson, const vg::World& world);

}  // namespace velgrim
