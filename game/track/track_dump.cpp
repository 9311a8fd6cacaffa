/*
 * Parses the state text, gathers scene, pool and chain facts into one object, and prints the whole
 * again with two-space indentation. Pool and chain are only read, and either may be absent: counts
 * then become 0 and the indices -1, so the "track" object keeps the same members.
 */
#include "game/track/track_dump.h"

#include <nlohmann/json.hpp>

#include "game/state/modules.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/terrain_controller.h"
#include "game/track/terrain_information.h"

namespace velgrim {

std::string WithTrackFacts(const std::string& stateJson, const vg::World& world) {
  using Json = nlohmann::ordered_json;
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // takes the early return.
  Json j = Json::parse(stateJson, nullptr, false);
  if (!j.is_object()) return stateJson;
  Json t = Json::object();
  t["scene"] = world.sceneName();
  const CreatePoolTerrains* pool = Modules::poolTerrains ? Modules::poolTerrains->GetComponent<CreatePoolTerrains>() : nullptr;
  t["poolSize"] = pool ? pool->totalObject : 0;
  t["poolBuilt"] = pool ? pool->runTime : 0;
  t["poolScenes"] = pool ? static_cast<int>(pool->listUseTerrain.size()) : 0;
  const TerrainController* chain = TerrainController::Main();
  Json codes = Json::array();
  if (chain)
    for (const vg::Object* o : chain->listShowTerrain)
      if (const auto* info = o->GetComponent<TerrainInformation>()) codes.push_back(info->codeTerrain);
  t["chainLength"] = codes.size();
  t["chainCodes"] = codes;
  t["indexScenesNow"] = chain ? chain->indexScenesNow : -1;
  t["runCodeTerrain"] = chain ? chain->runCodeTerrain : -1;
  t["headZ"] = chain && !chain->listShowTerrain.empty() ? chain->listShowTerrain.front()->transform.position().z : 0.0f;
  j["track"] = t;
  // The replace handler keeps dump from throwing on invalid UTF-8 in a string.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velgrim
