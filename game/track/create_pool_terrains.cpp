/*
 * Builds the pool scene by scene: CallStart resets the counters, then each BuildOne makes one
 * segment, from FixedUpdate during loading or in a loop from BuildAll. Instances gather in
 * listTerrainNow and move to listUseTerrain when their scene is finished. For scenes {A, B}, {}
 * and {C}, the second step closes scene 0, and the third closes the empty scene 1, builds C and
 * closes scene 2.
 */
#include "game/track/create_pool_terrains.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/track/terrain_information.h"

namespace velgrim {

void CreatePoolTerrains::Awake() { world().DontDestroyOnLoad(gameObject()); }

void CreatePoolTerrains::CallStart() {
  indexI = 0;
  indexJ = 0;
  runTime = 0;
  totalObject = 0;
  listTerrainNow.clear();
  listUseTerrain.clear();
  // Counted up front because runTime reaching totalObject is what ends the build.
  for (const ListCodeTerrain& scene : listSceneTerrain) totalObject += static_cast<int>(scene.listTerrain.size());
  mesStart = true;
}

float CreatePoolTerrains::GetPercent() const {
  // Also avoids dividing by zero: 0 before CallStart, 1 after it when no scene lists a code.
  if (totalObject <= 0) return mesStart ? 1.0f : 0.0f;  // nothing to build is built
  return static_cast<float>(runTime) / static_cast<float>(totalObject);
}

void CreatePoolTerrains::BuildAll() {
  CallStart();
  while (runTime < totalObject) BuildOne();
}

void CreatePoolTerrains::FixedUpdate() {
  if (mesStart && runTime < totalObject) BuildOne();
}

void CreatePoolTerrains::BuildOne() {
  // Scenes without codes close at once so the indexes stay the scene indexes.
  while (indexI < static_cast<int>(listSceneTerrain.size()) &&
         listSceneTerrain[static_cast<size_t>(indexI)].listTerrain.empty()) {
    listUseTerrain.push_back(ListUseTerrain{});
    ++indexI;
  }
  if (indexI >= static_cast<int>(listSceneTerrain.size())) return;
  const std::vector<std::string>& codes = listSceneTerrain[static_cast<size_t>(indexI)].listTerrain;
  const std::string& code = codes[static_cast<size_t>(indexJ)];
  vg::Object* instance = nullptr;
  for (const TerrainTemplate& t : listTypeTerrain) {
    if (t.codeTerrain != code) continue;
    instance = world().Instantiate(t.templateName, gameObject());
    if (instance) {
      if (auto* info = instance->GetComponent<TerrainInformation>()) info->GetStart();
      instance->SetActive(false);
    }
    // The first template with the code decides, even if it yields no instance.
    break;
  }
  if (!instance) vg::LogError("track", "segment code '" + code + "' has no template");
  // A null is stored and counted too, so positions keep matching the codes and BuildAll's loop can
  // end.
  listTerrainNow.push_back(instance);
  ++runTime;
  ++indexJ;
  if (indexJ >= static_cast<int>(codes.size())) {
    listUseTerrain.push_back(ListUseTerrain{std::move(listTerrainNow)});
    listTerrainNow.clear();
    indexJ = 0;
    ++indexI;
  }
  // Trailing empty scenes close with the last build.
  if (runTime >= totalObject)
    while (static_cast<int>(listUseTerrain.size()) < static_cast<int>(listSceneTerrain.size()))
      listUseTerrain.push_back(ListUseTerrain{});
}

}  // namespace velgrim
