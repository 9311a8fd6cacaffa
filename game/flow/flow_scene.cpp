#include "game/flow/flow_scene.h"

#include "game/flow/flow_links.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/main_scene.h"
#include "game/flow/page_main_game.h"
#include "game/track/terrain_controller.h"

namespace velgrim {

namespace {
constexpr const char* kMainSceneName = "MainGame";
}  // namespace

void AddRunFlowToMainScene() {
  static bool added = false;
  if (added) return;
  added = true;
  AddMainSceneExtension([](vg::World& world, MainSceneParts& parts) {
    // Only the game's own scene: the track's preview runs without pages.
    if (world.sceneName() != kMainSceneName) return;
    BuildMainPage(world, parts.camera, parts.scoreText);
    // The main page's reset rebuilds the chain before every run.
    parts.resetChainOnStart = false;
    TerrainController* chain = parts.chain;
    FlowLinks& links = Links();
    links.resetTrack = [chain] {
      if (chain) chain->ResetTerrain();
    };
    links.firstVisibleSegment = [chain]() -> vg::Object* {
      if (!chain) return nullptr;
      for (vg::Object* segment : chain->listShowTerrain)
        if (segment && segment->activeInHierarchy()) return segment;
      return nullptr;
    };
  });
}

}  // namespace velgrim
