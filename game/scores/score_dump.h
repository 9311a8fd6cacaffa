#pragma once
// Facts about the boards and the rivals for the program's state dump.
#include <string>

#include "engine/core/world.h"

namespace velgrim {

// stateJson (an object) with a "scores" member added:
//   {"boards": {"friends"|"country"|"multiplayer": {"state": "loading"|"list"|"none", "rows":
//    [[rank, name, value], ...], "own": index or -1, "replies": n}}, "tab", "doubleCoin":
//    {"armed", "paid"}, "rivals": {"taken", "chased": [[target, first, last], ...], "passed":
//    [{"name", "score", "ownBest", "effect", "frame"}, ...]}}
// Returns stateJson unchanged when it is not a JSON object.
std::string WithScoreFacts(const std::string& stateJson, const vg::World& world);

}  // namespace velgrim
