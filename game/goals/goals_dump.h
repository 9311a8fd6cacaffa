#pragma once
// Facts about the mission and the challenge for the program's state dump.
#include <string>

namespace velgrim {

// stateJson (an object) with a "goals" member added:
//   {"missions": {"shown": "noContent" | "offer" | "active", "badge": the main page's button
//                 shows the new-offer badge, "lastRun": tokens the last run collected},
//    "challenge": {... the same, "lastRun" in letters},
//    "rewardsPaid": [[reward kind, amount paid], ...] since the program started}
// Returns stateJson unchanged when it is not a JSON object.
std::string WithGoalsFacts(const std::string& stateJson);

}  // namespace velgrim
