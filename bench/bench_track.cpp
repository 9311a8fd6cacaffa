// One frame of the endless track in play: the chain of the game's real segments moves,
// recycles the segment that passed, re-shows its barriers, coins and items ten per frame,
// barriers and items run their physics-step work, the colliders follow the segments, and
// the score text is written. Reports time per frame and heap allocations per frame in
// steady state (the goal is none), also with a mission and a challenge on, whose tokens and
// letters then show on the segments.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "game/state/modules.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "game/track/track_look.h"

#include "alloc_counter.h"

namespace {

using namespace velgrim;

struct TrackRun {
  vg::World world;
  TerrainController* chain = nullptr;
  long recycled = 0;

  TrackRun(float speed, bool goals) {
    world.AddSubsystem<vg::PhysicsWorld>();
    vg::Random::Seed(99);
    Modules::ResetToInitialValues();
    const TrackContent& content = GameTrackContent();
    {
      vg::World::BuildScope scope(world);
      if (goals) OnGoals();
      vg::Object* pool = CreatePoolTerrainsObject(world, content);
      Modules::poolTerrains = pool;
      Modules::poolOthers = CreatePoolOthersObject(world, content);
      vg::ui::Canvas* canvas = vg::ui::CreateCanvas(world, "Canvas");
      Modules::textScorePlay = vg::ui::CreateText(canvas->gameObject(), "Score", vg::ui::Layout::At({0, 0}, {200, 40}), "")
                                   ->gameObject();
      vg::Object* cam = world.CreateObject("Main Camera");
      chain = cam->AddComponent<TerrainController>();
      chain->numEditSpeed = content.chain.numEditSpeed;
      chain->listIndexScenesNormal = content.normalScenes;
      chain->listIndexScenesBonus = content.bonusScenes;
    }
    Modules::poolTerrains->GetComponent<CreatePoolTerrains>()->BuildAll();
    world.Step(0);  // starts
    Modules::gameGuide = "NO";
    Modules::statusGame = StatusGame::play;
    chain->ResetTerrain();
    Modules::speedGame = speed;
    Modules::maxSpeedGame = speed;
    // Ten minutes of running: every segment and stand-by of the scene shown and every object
    // started once, every buffer grown to its size.
    for (int i = 0; i < 60 * 600; ++i) Frame();
  }
  // A mission of the third token kind and the challenge word "ROOF", with their models
  // registered as the loader registers them.
  void OnGoals() {
    RegisterTokenTemplates();
    vg::Object* models = world.CreateObject("TokenModels");
    models->SetActive(false);
    for (int i = 0; i < MissionTokenCount(); ++i)
      Modules::listMissions.push_back({vg::kNoTexture, world.Instantiate(MissionTokenTemplate(i), models), ""});
    for (char c = 'A'; c <= 'Z'; ++c)
      Modules::listChallenge.push_back({vg::kNoTexture, world.Instantiate(LetterTokenTemplate(c), models), std::string(1, c)});
    Modules::dataMissionsUse = "M;D;2;20;0;500";
    Modules::indexItemMissions = 2;
    Modules::dataChallengeUse = "C;D;ROOF;0;5,5";
    Modules::listTextRequire = {"R", "O", "O", "F"};
  }
  void Frame() {
    vg::Object* head = chain->listShowTerrain.front();
    world.Step(1.0f / 60.0f);
    if (chain->listShowTerrain.front() != head) ++recycled;
  }
};

void BM_TrackFrame(benchmark::State& state) {
  const float speed = static_cast<float>(state.range(0)) / 100.0f;
  TrackRun run(speed, state.range(1) != 0);
  run.recycled = 0;
  const long before = bench::Allocations();
  long frames = 0;
  for (auto _ : state) {
    run.Frame();
    ++frames;
  }
  const long allocations = bench::Allocations() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["recycles_per_1000_frames"] = 1000.0 * static_cast<double>(run.recycled) / static_cast<double>(frames);
  state.counters["colliders_in_world"] = vg::PhysicsWorld::Of(run.world).collidersInWorld();
}
// Arguments: game speed x 100, goals on (1) or not (0).
BENCHMARK(BM_TrackFrame)->Args({78, 0})->Args({150, 0})->Args({78, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
