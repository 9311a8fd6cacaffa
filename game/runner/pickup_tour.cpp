#include "game/runner/pickup_tour.h"

#include <cmath>

#include "engine/core/world.h"
#include "game/core/game_events.h"
#include "game/flow/main_scene.h"
#include "game/state/modules.h"
#include "game/state/startup.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/terrain_controller.h"
#include "game/track/terrain_information.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"

namespace velgrim {

void PickupTour::Awake() {
  Listen<events::RunStarted>([this](const events::RunStarted&) {
    if (!laid_) Invoke(secondsIntoRun, [this] { LayItem(); });
  });
}

void PickupTour::LayItem() {
  TerrainController* chain = TerrainController::Main();
  vg::Object* hero = Modules::mainCharacter;
  if (!chain || !hero || Modules::statusGame != StatusGame::play) return;
  // On the segment that carries the spot ahead, so the track brings it to the hero.
  const vg::Vec3 at{std::round(hero->transform.position().x / kLaneWidth) * kLaneWidth, 0, distanceAhead};
  for (vg::Object* seg : chain->listShowTerrain) {
    auto* info = seg ? seg->GetComponent<TerrainInformation>() : nullptr;
    if (!info) continue;
    const float z = seg->transform.position().z;
    if (std::abs(at.z - z) > info->lengthTerrain * 0.5f) continue;
    const TrackContent& content = GameTrackContent();
    const std::string& theme = content.scenes[static_cast<size_t>(std::max(0, chain->indexScenesNow))].theme;
    vg::Object* item = BuildItem(world(), seg, kind, theme);
    item->transform.SetPosition({at.x, 1.2f, at.z});
    item->GetComponent<ItemInformation>()->CallStart();
    laid_ = true;
    return;
  }
}

namespace {

void BuildTour(vg::World& w, TypeItems kind) {
  const TrackContent& content = GameTrackContent();
  if (!Modules::poolTerrains) {
    RunStartupLoad();  // what the loading scene would have done
    Modules::poolTerrains = CreatePoolTerrainsObject(w, content);
    Modules::poolOthers = CreatePoolOthersObject(w, content);
    Modules::poolTerrains->GetComponent<CreatePoolTerrains>()->BuildAll();
    w.DontDestroyOnLoad(Modules::poolTerrains);
    w.DontDestroyOnLoad(Modules::poolOthers);
  }
  // Past the tutorial and straight into a run (the stored values are left alone); the tour
  // rides along into the game's own scene.
  Modules::gameGuide = "NO";
  Modules::autoTapPlay = true;
  vg::Object* tour = w.CreateObject("PickupTour");
  tour->AddComponent<PickupTour>()->kind = kind;
  w.DontDestroyOnLoad(tour);
  w.LoadScene("MainGame");
}

}  // namespace

void RegisterPickupTourScenes() {
  vg::Scenes::Register("BalloonTour", [](vg::World& w) { BuildTour(w, TypeItems::balloon); });
  vg::Scenes::Register("BonusRoadTour", [](vg::World& w) { BuildTour(w, TypeItems::roadBonus); });
}

}  // namespace velgrim
