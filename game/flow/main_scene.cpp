#include "game/flow/main_scene.h"

#include <cstdlib>
#include <vector>

#include "engine/scene3d/scene3d.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_scene.h"
#include "game/notify/call_notifications.h"
#include "game/runner/camera_tuning.h"
#include "game/social/recorder.h"
#include "game/state/loading/loading_components.h"
#include "game/core/game_events.h"
#include "game/goals/goals_controller.h"
#include "game/goals/run_goals.h"
#include "game/runner/world_ambience.h"
#include "game/state/modules.h"
#include "game/state/run_tuning.h"
#include "game/state/startup.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_ambience.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "game/track/track_look.h"

namespace velgrim {

using vg::Object;
using vg::World;
namespace ui = vg::ui;

namespace {

// The track preview shows the city at a brisk pace rather than a run's start.
constexpr float kPreviewSpeed = 1.2f;

// Puts the chain in place once everything of the scene has started. In the preview it
// plays a short run without a hero: the chain runs, then the run ends as a game over does
// (the track slides back and the resume point is saved).
class ChainStarter : public vg::Component {
 public:
  TerrainController* chain = nullptr;
  bool preview = false;
  float previewRunSeconds = 6;

  void Start() override {
    if (!chain) return;
    if (preview) {
      Modules::gameGuide = "NO";
      Modules::statusGame = StatusGame::play;
      Modules::speedGame = kPreviewSpeed;
    }
    chain->ResetTerrain();
    started_ = world().time.time;
  }
  void Update() override {
    if (!preview || saved_) return;
    if (Modules::statusGame == StatusGame::play && world().time.time - started_ >= previewRunSeconds)
      Modules::statusGame = StatusGame::over;
    if (Modules::statusGame == StatusGame::over && Modules::runGameOverEffect) {
      Modules::UpdateIndexRunTerrain();
      saved_ = true;
    }
  }

 private:
  double started_ = 0;
  bool saved_ = false;
};

// The run's score as the chain reports it, seven digits.
class RunScoreText : public vg::Component {
 public:
  void Awake() override {
    text_ = gameObject()->GetComponent<ui::Text>();
    Listen<events::ScoreChanged>([this](const events::ScoreChanged& e) {
      const int n = FormatScore7(e.score, digits_);
      if (text_) text_->SetText(std::string_view(digits_, static_cast<size_t>(n)));
    });
  }

 private:
  ui::Text* text_ = nullptr;
  char digits_[16] = "0000000";
};

void ConfigureChain(TerrainController* chain, const TrackContent& c) {
  chain->numEditSpeed = c.chain.numEditSpeed;
  chain->pointBySpeed = c.chain.pointBySpeed;
  chain->timeChangeSpeed = GameRunTuning().rampEverySeconds;
  chain->stepSpeedMove = GameRunTuning().rampStep;
  chain->destanShowMore = c.chain.destanShowMore;
  chain->maxShowTerrainFront = c.chain.maxShowTerrainFront;
  chain->maxShowTerrainBack = c.chain.maxShowTerrainBack;
  chain->distanEffect = c.chain.distanEffect;
  chain->speedEffect = c.chain.speedEffect;
  chain->listIndexScenesNormal = c.normalScenes;
  chain->listIndexScenesBonus = c.bonusScenes;
}

void BuildPreview(World& w) {
  // Started without the loading scene: make and fill the pools at once.
  const TrackContent& content = GameTrackContent();
  if (!Modules::poolTerrains) {
    RunStartupLoad();  // what the loading scene would have done
    Object* pool = CreatePoolTerrainsObject(w, content);
    Modules::poolTerrains = pool;
    Modules::poolOthers = CreatePoolOthersObject(w, content);
    pool->GetComponent<CreatePoolTerrains>()->BuildAll();
  }
  // VELGRIM_PREVIEW_SCENE picks the terrain scene to preview (a designer's look at a theme).
  if (const char* scene = std::getenv("VELGRIM_PREVIEW_SCENE")) {
    Modules::indexTypeTerrain = std::atoi(scene);
    Modules::indexRunTerrain = 0;
    Modules::pointRunTerrain = 0;
    Modules::listCodeTerrain.clear();
  }
  MainSceneParts parts = BuildMainGame(w);
  parts.camera->GetComponent<ChainStarter>()->preview = true;
}

}  // namespace

MainSceneParts BuildMainGame(World& w) {
  EnsureTextEngine();
  MainSceneParts parts;
  const TrackContent& content = GameTrackContent();

  parts.camera = w.CreateObject("Main Camera");
  parts.camera->transform.localPosition = kRunCameraPosition;
  parts.camera->transform.SetLocalEulerAngles(kRunCameraAngles);
  parts.camera->AddComponent<vg::Camera>();
  ApplyCameraLens(parts.camera, GameCameraTuning());
  parts.chain = parts.camera->AddComponent<TerrainController>();
  ConfigureChain(parts.chain, content);
  auto* ambience = parts.camera->AddComponent<TrackAmbience>();
  ambience->chain = parts.chain;
  // The flight's fog, off until a balloon climbs; the turning clouds; the world's bend.
  ambience->heightFog = parts.camera->AddComponent<ChangeHeightFog>();
  ambience->heightFog->SetEnabled(false);
  {
    // The far city: unlit, past the fog, unbent (it stands at the horizon), fading in flight.
    auto backdrop = vg::Material::Create();
    backdrop->lit = false;
    backdrop->fog = false;
    backdrop->bend = false;
    backdrop->blend = vg::BlendMode::Transparent;
    ambience->heightFog->matBGFakeCity = backdrop;
    AttachBackdropCity(w, backdrop)->AddComponent<BackdropCity>()->camera = parts.camera;
  }
  parts.camera->AddComponent<RotateSkyBox>();
  ambience->curvedWorld = w.CreateObject("CurvedWorld");
  ambience->curvedWorld->AddComponent<CurvedController>();

  parts.light = w.CreateObject("Sun");
  parts.light->transform.SetLocalEulerAngles({48, -32, 0});
  parts.light->AddComponent<vg::Light>()->intensity = 1.05f;

  ui::Canvas* canvas = ui::CreateCanvas(w, "CanvasMainGame");
  parts.canvas = canvas->gameObject();
  vg::TextStyle score;
  score.font = {"title", "EN"};
  score.size = 40;
  score.halign = vg::HAlign::Right;
  score.valign = vg::VAlign::Middle;
  score.wrap = false;
  ui::Text* text = ui::CreateText(parts.canvas, "TextScorePlay", ui::Layout::At({-16, -16}, {260, 52}, ui::kTopRight),
                                  "0000000", score);
  parts.scoreText = text->gameObject();
  parts.scoreText->AddComponent<RunScoreText>();
  Modules::textScorePlay = parts.scoreText;
  CreateEffectPanel(parts.canvas, true);
  vg::Object* goals = w.CreateObject("Goals");
  goals->AddComponent<RunGoals>();
  goals->AddComponent<GoalsController>();

  AddRunFlow(w, parts);
  BuildRecorder(w);
  BuildReturnReminder(w);
  if (parts.resetChainOnStart) parts.camera->AddComponent<ChainStarter>()->chain = parts.chain;
  return parts;
}

void RegisterMainScene() {
  vg::Scenes::Register("MainGame", [](World& w) { BuildMainGame(w); });
  vg::Scenes::Register("TrackPreview", BuildPreview);
}

}  // namespace velgrim
