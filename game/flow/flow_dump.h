#pragma once
// Facts about the run flow for the program's state dump: the page shown, the dialogs open,
// the game clock and the continues paid since the program started.
#include <string>

#include "engine/core/world.h"

namespace velgrim {

// stateJson (an object) with a "flow" member added:
//   {"page": the registered name of the page on top ("NewBest", "Leaderboards", ...), else the
//            main page's state: "menu" | "start" | "run", or "none" before it shows,
//    "dialogs": [registered names of the open dialogs, bottom to top: "SaveMe", "Pause", ...],
//    "timeScale", "continuesPaid": [keys paid for each continue, in order]}
// Returns stateJson unchanged when it is not a JSON object.
std::string WithFlowFacts(const std::string& stateJson, const vg::World& world);

}  // namespace velgrim
