/*
 * Builds playable preview scenes that restart themselves, and a still line-up of the models.
 * BuildRunPreview fills the track pools if needed, builds the main scene, hero, chaser and camera,
 * then adds the input components and a RunPreviewDirector. The director's Start begins a run; its
 * Update waits for the status to become over, logs the result and schedules StartRun again. Hero,
 * chaser and director share their state through Modules, so StartRun resets that before it places
 * anyone.
 */
#include "game/runner/run_preview.h"

#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene3d/scene3d.h"
#include "game/runner/auto_player.h"
#include "game/runner/camera_controller.h"
#include "game/runner/camera_tuning.h"
#include "engine/platform/screen.h"
#include "game/runner/character_body.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/power_rules.h"
#include "game/ui/helpers/power_bars.h"
#include "game/runner/swipe_recognizer.h"
#include "game/state/modules.h"
#include "game/flow/main_scene.h"
#include "game/state/startup.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"

namespace velgrim {

namespace {
// Read once while the preview is being built, so it has to be set before the scene loads; a later
// change does not affect a running scene.
bool g_autoplay = false;

HeroController* PlayingHero() {
  return Modules::mainCharacter ? Modules::mainCharacter->GetComponent<HeroController>() : nullptr;
}

}  // namespace

void SetRunnerAutoplay(bool on) { g_autoplay = on; }
bool RunnerAutoplay() { return g_autoplay; }

void RunPreviewDirector::Start() { StartRun(); }

// Serves the first run and each restart, so whatever a run changes has to be put back here.
// Without a hero the run is still counted, but the status is not set to play.
void RunPreviewDirector::StartRun() {
  restartPending_ = false;
  ++runs_;
  runStartedAt_ = world().time.time;
  // A panel left over from the run before would go on counting into the new one.
  for (PanelShowUseItem* p : PanelShowUseItem::All())
    if (!p->destroyed()) world().Destroy(p->gameObject());
  // Comes before the steps below because they write their own values over the reset ones, such as
  // the play status and the tutorial's distanceEnemy.
  Modules::ResetRun();
  if (TerrainController* chain = TerrainController::Main()) chain->ResetTerrain();
  HeroController* hero = PlayingHero();
  if (!hero) return;
  hero->ResetItemUse();
  // Centre of the track, 0.3 above the hero's ground height.
  hero->transform().SetPosition({0, Modules::pointHeroTerrain + 0.3f, 0});
  if (CameraController* cam = CameraController::Main()) cam->CallStart();
  Modules::statusGame = StatusGame::play;
  hero->SetupShowMenu(0);
  hero->ReStart();
  if (EnemyController* chaser = EnemyController::Current()) chaser->ReStart(false);
  // The tutorial begins at step 0 with the head start locked. SetAllowHoverbike is used rather
  // than a plain write so that listeners hear of the change.
  if (Modules::gameGuide == "YES") {
    Modules::stepGuide = 0;
    SetAllowHoverbike(false);
    Modules::distanceEnemy = 2;
    if (EnemyController* chaser = EnemyController::Current()) chaser->SetNearFarPoint(true);
  }
}

// The status stays over for many frames. restartPending_ lets only the first of them log and
// schedule, and StartRun clears it for the next run.
void RunPreviewDirector::Update() {
  if (Modules::statusGame != StatusGame::over || restartPending_) return;
  restartPending_ = true;
  // One line per run, for soak runs and tuning the player.
  if (HeroController* hero = PlayingHero()) {
    char line[200];
    // snprintf cuts a longer line to fit the buffer. The run number starts at 1, as StartRun
    // counts before the run begins.
    std::snprintf(line, sizeof line, "run %d over after %.1f s: score %.0f, coins %d, hero state %d, contact %d, lane %d",
                  runs_, world().time.time - runStartedAt_, Modules::scorePlayer, Modules::coinPlayer,
                  static_cast<int>(hero->statusHero), static_cast<int>(hero->typeCollider()), hero->numberLaneOld());
    vg::LogInfo("runner", line);
  }
  Invoke(restartDelay, [this] { StartRun(); });
}

void RegisterRunnerLineupScene();

void BuildRunPreview(vg::World& world, bool tutorial) {
  // Started without the loading scene: make and fill the track's pools at once.
  const TrackContent& content = GameTrackContent();
  // The pools are kept in Modules, so a scene built while they exist reuses them and skips the
  // startup load.
  if (!Modules::poolTerrains) {
    RunStartupLoad();
    Modules::poolTerrains = CreatePoolTerrainsObject(world, content);
    Modules::poolOthers = CreatePoolOthersObject(world, content);
    Modules::poolTerrains->GetComponent<CreatePoolTerrains>()->BuildAll();
  }
  // The plain preview plays as someone past the tutorial; the stored value is left alone.
  if (!tutorial) Modules::gameGuide = "NO";
  MainSceneParts parts = BuildMainGame(world);
  RegisterRunnerTemplates(world);
  const CharacterCatalog& cat = GameCharacters();
  const CharacterData* who = cat.FindCharacter(Modules::codeHeroUse);
  const BoardData* board = cat.FindBoard(Modules::codeSkisUse);
  // An unknown hero or board code falls back to the first catalog entry, so both lists must hold
  // at least one.
  HeroController* hero = BuildHero(world, who ? *who : cat.characters.front(), board ? *board : cat.boards.front());
  // StartRun and Update find the hero through this pointer; without it the director would start no
  // run.
  Modules::mainCharacter = hero->gameObject();
  // The chaser keeps to the left of the hero's lane, so it never hides the hero.
  BuildChaser(world)->pointX = -1.7f;
  {
    // Keeps the follow settings in the same build scope as the component they belong to.
    vg::World::BuildScope scope(world);
    auto* follow = parts.camera->AddComponent<CameraController>();
    ApplyCameraFollow(*follow, GameCameraTuning(), static_cast<float>(vg::Screen::width()),
                      static_cast<float>(vg::Screen::height()));
  }
  vg::Object* play = world.CreateObject("RunPreview");
  vg::World::BuildScope scope(world);
  auto* swipe = play->AddComponent<SwipeRecognizer>();
  // Recognized swipes go to this hero, so it has to be built before the recognizer is wired up.
  swipe->receiver = hero;
  swipe->RememberOrigin();
  swipe->UpdateValueSensitivity(Modules::valueSensitivity);
  play->AddComponent<TouchToSwipe>();
  if (g_autoplay) play->AddComponent<AutoPlayer>();
  play->AddComponent<RunPreviewDirector>();
}

void RegisterRunPreviewScene() {
  RegisterRunnerLineupScene();
  vg::Scenes::Register("RunPreview", [](vg::World& w) { BuildRunPreview(w, false); });
  vg::Scenes::Register("RunPreviewTutorial", [](vg::World& w) { BuildRunPreview(w, true); });
}

}  // namespace velgrim

// ---- The line-up: every character and board on a stand, for looking at the models --------

namespace velgrim {

// Has no director and starts no run; the heroes just hold their menu clips in front of a fixed
// camera.
void RegisterRunnerLineupScene() {
  vg::Scenes::Register("RunnerLineup", [](vg::World& world) {
    RegisterRunnerTemplates(world);
    vg::World::BuildScope scope(world);
    vg::Object* camObj = world.CreateObject("MainCamera");
    auto* cam = camObj->AddComponent<vg::Camera>();
    cam->fieldOfView = 50;
    camObj->transform.localPosition = {0, 4.5f, -15.5f};
    camObj->transform.SetLocalEulerAngles({12, 0, 0});
    vg::Object* sun = world.CreateObject("Sun");
    sun->transform.SetLocalEulerAngles({50, 30, 0});
    sun->AddComponent<vg::Light>();
    vg::Object* floor = world.CreateObject("Stand");
    auto mat = vg::Material::Create({0.55f, 0.6f, 0.68f, 1});
    floor->AddComponent<vg::MeshRenderer>(vg::Mesh::Plane(40, 40), mat);
    const CharacterCatalog& cat = GameCharacters();
    const int n = static_cast<int>(cat.characters.size());
    for (int i = 0; i < n; ++i) {
      const CharacterData& c = cat.characters[static_cast<size_t>(i)];
      // Boards repeat when there are more characters than boards: with three boards, character 4
      // gets board 1.
      HeroController* hero = BuildHero(world, c, cat.boards[static_cast<size_t>(i) % cat.boards.size()]);
      hero->gameObject()->name = "Hero" + c.idHero;
      hero->SetupShowMenu(2);
      // Two rows: four in front, three behind.
      const bool front = i < 4;
      // Centres both rows on x = 0. Columns run from -1.5 to 1.5 in front, so x from -2.85 to
      // 2.85, and from -1 to 1 behind, so x from -1.9 to 1.9.
      const float col = front ? static_cast<float>(i) - 1.5f : static_cast<float>(i - 4) - 1.0f;
      hero->transform().localPosition = {col * 1.9f, 0, front ? 1.0f : 4.0f};
      hero->transform().SetLocalEulerAngles({0, 180, 0});
      // Alternate poses so the clips can be judged side by side.
      const ClipSlot* clips[] = {&hero->aniIdleMenu, &hero->aniRunNormal, &hero->aniActionMenu, &hero->aniRunSkis};
      hero->CallAniMenu(*clips[i % 4], 1, true);
      // Every fourth hero plays the skis run clip and needs the board shown with it.
      if (i % 4 == 3) hero->UseSkisForShow();
    }
    const int boards = static_cast<int>(cat.boards.size());
    for (int i = 0; i < boards; ++i) {
      vg::Object* b = world.Instantiate("Board" + cat.boards[static_cast<size_t>(i)].idSkis);
      // Centres the row for odd and even counts: five boards span x from -2.1 to 2.1, four from
      // -1.575 to 1.575.
      b->transform.localPosition = {(static_cast<float>(i) - (boards - 1) * 0.5f) * 1.05f, 0.35f, -2.5f};
      b->transform.SetLocalEulerAngles({-35, 90, 0});
    }
    EnemyController* chaser = BuildChaser(world);
    chaser->transform().localPosition = {5.8f, 0, 4};
    chaser->transform().SetLocalEulerAngles({0, 200, 0});
    chaser->CallAniMenu(chaser->aniRun, 1);
  });
}

}  // namespace velgrim
