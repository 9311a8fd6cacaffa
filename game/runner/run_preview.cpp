#include "game/runner/run_preview.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/scene3d/scene3d.h"
#include "game/runner/auto_player.h"
#include "game/runner/camera_controller.h"
#include "game/runner/character_body.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/power_panel.h"
#include "game/runner/swipe_recognizer.h"
#include "game/state/modules.h"
#include "game/track/terrain_controller.h"

namespace velgrim {

namespace {
bool g_autoplay = false;

HeroController* PlayingHero() {
  return Modules::mainCharacter ? Modules::mainCharacter->GetComponent<HeroController>() : nullptr;
}

// The run fields a new run starts from (the main page's reset does this in the full game).
void ResetRunFields() {
  Modules::startBonusRoad = false;
  Modules::speedGame = 0.78f;
  Modules::speedAddMoreUse = 1;
  Modules::coinPlayer = 0;
  Modules::scorePlayer = 0;
  Modules::xPointPlayer = 1;
  Modules::numberXpoint = 1;
  Modules::useSkis = Modules::usePower = Modules::useMagnet = Modules::useRocket = false;
  Modules::useJumper = Modules::useXPoint = Modules::useCable = Modules::useBonus = false;
  Modules::allowUseHoverbike = true;
  Modules::distanceEnemy = 1;
  Modules::timeSaveMe = 0;
  Modules::totalMysteryBox = 0;
  Modules::runGameOverEffect = false;
  Modules::getPointFirst = false;
  Modules::startViewOnline = false;
}
}  // namespace

void SetRunnerAutoplay(bool on) { g_autoplay = on; }
bool RunnerAutoplay() { return g_autoplay; }

void RunPreviewDirector::Start() { StartRun(); }

void RunPreviewDirector::StartRun() {
  restartPending_ = false;
  ++runs_;
  for (PanelShowUseItem* p : PanelShowUseItem::All())
    if (!p->destroyed()) world().Destroy(p->gameObject());
  ResetRunFields();
  Modules::statusGame = StatusGame::menu;
  if (TerrainController* chain = TerrainController::Main()) chain->ResetTerrain();
  HeroController* hero = PlayingHero();
  if (!hero) return;
  hero->ResetItemUse();
  hero->transform().SetPosition({0, Modules::pointHeroTerrain + 0.3f, 0});
  if (CameraController* cam = CameraController::Main()) cam->CallStart();
  Modules::statusGame = StatusGame::play;
  hero->SetupShowMenu(0);
  hero->ReStart();
  if (EnemyController* chaser = EnemyController::Current()) chaser->ReStart(false);
  if (Modules::gameGuide == "YES") {
    Modules::stepGuide = 0;
    SetAllowHoverbike(false);
    Modules::distanceEnemy = 2;
    if (EnemyController* chaser = EnemyController::Current()) chaser->SetNearFarPoint(true);
  }
}

void RunPreviewDirector::Update() {
  if (Modules::statusGame != StatusGame::over || restartPending_) return;
  restartPending_ = true;
  Invoke(restartDelay, [this] { StartRun(); });
}

void RegisterRunPreviewScene() {
  vg::Scenes::Register("RunPreview", [](vg::World& world) {
    const vg::SceneBuilder* mainGame = vg::Scenes::Get("MainGame");
    if (!mainGame) {
      vg::LogError("runner", "RunPreview needs the scene \"MainGame\"");
      return;
    }
    (*mainGame)(world);
    RegisterRunnerTemplates(world);
    const CharacterCatalog& cat = GameCharacters();
    const CharacterData* who = cat.FindCharacter(Modules::codeHeroUse);
    const BoardData* board = cat.FindBoard(Modules::codeSkisUse);
    HeroController* hero = BuildHero(world, who ? *who : cat.characters.front(), board ? *board : cat.boards.front());
    Modules::mainCharacter = hero->gameObject();
    EnemyController* chaser = BuildChaser(world);
    chaser->pointX = 0;
    vg::Camera* camera = vg::Camera::Main(world);
    if (camera && !camera->gameObject()->GetComponent<CameraController>()) {
      vg::World::BuildScope scope(world);
      auto* follow = camera->gameObject()->AddComponent<CameraController>();
      follow->originPoint = {0, 6.2f, -9.5f};
      follow->originAngle = {17, 0, 0};
    }
    vg::Object* play = world.CreateObject("RunPreview");
    {
      vg::World::BuildScope scope(world);
      auto* swipe = play->AddComponent<SwipeRecognizer>();
      swipe->receiver = hero;
      swipe->RememberOrigin();
      swipe->UpdateValueSensitivity(Modules::valueSensitivity);
      play->AddComponent<TouchToSwipe>();
      if (g_autoplay) play->AddComponent<AutoPlayer>();
      play->AddComponent<RunPreviewDirector>();
    }
  });
}

}  // namespace velgrim
