#pragma once
// Facts about the run flow for the program's state dump: the page shown, the dialogs open,
// the game clock and the continues paid since the program started.
#include <string>

#include "engine/core/world.h"

namespace velgrim {

// stateJson (an object) with a "flow" member added:
//   {"page": "menu" | "start" | "run" | "newBestScore" | "rankings" | "none",
//    "dialogs": [names of the open dialogs: "saveMe", "pause", "resumeCount", "bonusFirst", "rate"],
//    "timeScale", "continuesPaid": [keys paid for each continue, in order]}
// Returns stateJson unchanged when it is not a JSON object.
std::string WithFlowFacts(const std::string& stateJson, const vg::World& world);

}  // namespace velgrim
