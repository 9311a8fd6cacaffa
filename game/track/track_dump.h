#pragma once
// Facts about the track for the program's state dump: the scene running, the pool and the
// chain on the main camera.
#include <string>

#include "engine/core/world.h"

namespace velgrim {

// stateJson (an object) with a "track" member added:
//   {"scene", "poolSize", "poolBuilt", "poolScenes", "chainLength", "chainCodes", "indexScenesNow",
//    "runCodeTerrain", "headZ"}
// Returns stateJson unchanged when it is not a JSON object.
std::string WithTrackFacts(const std::string& stateJson, const vg::World& world);

}  // namespace velgrim
