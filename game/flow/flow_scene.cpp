#include "game/flow/flow_scene.h"

#include "engine/core/world.h"
#include "engine/platform/screen.h"
#include "engine/ui/canvas.h"
#include "game/flow/button_item_buy.h"
#include "game/flow/dialogs.h"
#include "game/flow/flow_links.h"
#include "game/flow/flow_text.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/main_scene.h"
#include "game/flow/page_main_game.h"
#include "game/flow/run_rules.h"
#include "game/runner/auto_player.h"
#include "game/runner/camera_controller.h"
#include "game/runner/camera_tuning.h"
#include "game/runner/character_body.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/item_models.h"
#include "game/runner/power_rules.h"
#include "game/runner/run_preview.h"
#include "game/runner/runner_hooks.h"
#include "game/runner/runner_util.h"
#include "game/runner/swipe_recognizer.h"
#include "game/state/modules.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_hooks.h"

namespace velgrim {

namespace {

constexpr const char* kMainSceneName = "MainGame";

// Where the chaser waits on the main page: to the left of the hero's lane and behind it, so
// it never hides the hero.
constexpr float kChaserX = -1.7f;
const vg::Vec3 kChaserMenuPoint{-2.2f, 0, -1.5f};

// Takes the runner's hooks back when the scene that filled them goes.
class RunnerHooksOwner : public vg::Component {
 public:
  void OnDestroy() override {
    RunnerHooks& h = Hooks();
    h.handleGameOver = nullptr;
    h.showSaveMe = nullptr;
    h.showMissionsChallenge = nullptr;
    h.guideStep = nullptr;
    h.updateCoinText = nullptr;
    h.updateXPointText = nullptr;
    h.playMusic = nullptr;
    h.allowHoverbikeChanged = nullptr;
    TrackHooks() = TrackHookSet{};
  }
};

// With --autoplay the built-in player also gets through the pages between runs: it taps to
// play on the main page, lets an offer run out, and presses on through the bonus and the
// pages after the run, a moment after each appears, through the same buttons a player uses.
class AutoplayPages : public vg::Component {
 public:
  float waitSeconds = 1.2f;

  void Update() override {
    PageMainGame* page = PageMainGame::Main();
    if (!page) return;
    const char* next = nullptr;
    if (Shown(page->rateBox))
      next = "ButtonRateClose";
    else if (Shown(page->bonusFirstBox))
      next = "ButtonBonusOk";
    else if (Shown(page->containHighScore))
      next = "ButtonTapContinue";
    else if (Shown(page->containAchievement))
      next = "ButtonResultPlay";
    else if (Modules::statusGame == StatusGame::menu && Shown(page->containUIMenu) && page->CheckNoMessageShow())
      next = "ButtonTapPlay";
    if (next != waitingFor_) {
      waitingFor_ = next;
      since_ = world().time.unscaledTime;
      return;
    }
    if (next && world().time.unscaledTime - since_ >= waitSeconds) {
      vg::ui::ClickByPath(world(), next);
      waitingFor_ = nullptr;
    }
  }

 private:
  const char* waitingFor_ = nullptr;
  double since_ = 0;
};

HeroController* HeroOf(vg::Object* o) { return o ? o->GetComponent<HeroController>() : nullptr; }
EnemyController* ChaserOf(vg::Object* o) { return o ? o->GetComponent<EnemyController>() : nullptr; }

void LinkTrack(TerrainController* chain) {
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
}

void LinkRunner(vg::World& world, PageMainGame* page, SwipeRecognizer* swipe) {
  FlowLinks& links = Links();
  links.createHero = [&world, swipe](const std::string& code, vg::Object* parent, vg::Vec3 at) -> vg::Object* {
    const CharacterCatalog& cat = GameCharacters();
    const CharacterData* who = cat.FindCharacter(code);
    if (!who) return nullptr;  // a stored code always names an owned hero
    const BoardData* board = cat.FindBoard(Modules::codeSkisUse);
    HeroController* hero = BuildHero(world, *who, board ? *board : cat.boards.front());
    hero->gameObject()->SetParent(parent);
    hero->transform().SetPosition(at);
    hero->CallAniMenu(hero->aniActionMenu, 1, true);
    swipe->receiver = hero;
    return hero->gameObject();
  };
  links.destroyHero = [&world, swipe](vg::Object* hero) {
    if (swipe->receiver == HeroOf(hero)) swipe->receiver = nullptr;
    world.Destroy(hero);
  };
  links.giveBoard = [](vg::Object* hero, const std::string&) {
    if (HeroController* h = HeroOf(hero)) h->UseSkisForShow();
  };
  links.removeBoard = [](vg::Object* hero) { RemoveModelUseItem(hero, "Skis"); };
  links.heroShowPoint = [](vg::Object* hero) {
    HeroController* h = HeroOf(hero);
    return h && h->pointShowHero ? h->pointShowHero->transform.position() : hero->transform.position();
  };
  links.hideHeroMenuObjects = [](vg::Object* hero) {
    if (HeroController* h = HeroOf(hero))
      for (vg::Object* o : h->listObjectHide)
        if (o) o->SetActive(false);
  };
  links.playHeroSurprise = [](vg::Object* hero) {
    HeroController* h = HeroOf(hero);
    return h ? h->CallAniMenu(h->aniOhNoMenu, 1, false) : 0.0f;
  };
  links.heroStartRun = [](vg::Object* hero) {
    if (HeroController* h = HeroOf(hero)) {
      h->SetupShowMenu(0);
      h->ReStart();
    }
  };
  links.heroClearPowerUps = [] {
    if (HeroController* h = HeroOf(Modules::mainCharacter)) h->ResetItemUse();
  };
  links.heroRestart = [] {
    if (HeroController* h = HeroOf(Modules::mainCharacter)) h->ReStart();
  };
  links.heroSetRunning = [] {
    if (HeroController* h = HeroOf(Modules::mainCharacter)) h->statusHero = StatusHero::run;
  };

  links.createChaser = [&world](vg::Object* parent, vg::Vec3 at) -> vg::Object* {
    EnemyController* chaser = BuildChaser(world);
    chaser->pointX = kChaserX;
    chaser->gameObject()->SetParent(parent);
    chaser->transform().SetPosition(at);
    chaser->CallAniMenu(chaser->aniIdleStart, 1);
    return chaser->gameObject();
  };
  links.chaserRunTarget = [](vg::Object* chaserObject) {
    EnemyController* chaser = ChaserOf(chaserObject);
    const vg::Vec3 p = chaserObject->transform.position();
    if (!chaser) return p;
    chaser->CallAniMenu(chaser->aniRun, 1);
    return vg::Vec3{chaser->pointX, p.y, chaser->pointZNear};
  };
  links.chaserStartRun = [](vg::Object* chaserObject) {
    if (EnemyController* chaser = ChaserOf(chaserObject)) chaser->ReStart(false);
  };
  links.chaserRestart = [page] {
    if (EnemyController* chaser = ChaserOf(page->createEnemyLeft)) chaser->ReStart(false);
  };

  links.restartCamera = [] {
    if (CameraController* cam = CameraController::Main()) cam->CallStart();
  };
  links.forbidHoverbike = [] { SetAllowHoverbike(false); };
  links.useConsumable = [](const std::string& code) {
    HeroController* h = HeroOf(Modules::mainCharacter);
    if (!h) return;
    const float x = h->transform().position().x;
    if (code == ButtonItemBuy::kHeadStart) h->RunFunctionItem(TypeItems::hoverbike, x, true);
    if (code == ButtonItemBuy::kScoreBooster) h->RunFunctionItem(TypeItems::scoreBooster, x, true);
  };
  links.removeGuide = [] {
    if (HeroController* h = HeroOf(Modules::mainCharacter)) h->RemoveGuide();
  };
  links.stopParticles = [](vg::Object* particles) { PlayParticles(particles, false); };
  links.playParticles = [](vg::Object* particles) { PlayParticles(particles, true); };

  // The play area's touches go to the recogniser, with the page's thresholds (which the
  // sensitivity setting moves) and the screen's y turned upwards.
  auto up = [](vg::Vec2 screen) { return vg::Vec2{screen.x, vg::ui::Canvas::ScreenSize().y - screen.y}; };
  links.inputDown = [page, swipe, up](vg::Vec2 screen) {
    swipe->minSwipeDistX = page->minSwipeDistX;
    swipe->minSwipeDistY = page->minSwipeDistY;
    swipe->screenSize = vg::ui::Canvas::ScreenSize();
    swipe->InputButtonDown(up(screen));
  };
  links.inputStay = [swipe, up](vg::Vec2 screen) { swipe->InputButtonStay(up(screen)); };
  links.inputUp = [swipe](vg::Vec2) { swipe->InputButtonUp(); };

  RunnerHooks& hooks = Hooks();
  hooks.handleGameOver = [] { RunRules::HandleGameOver(); };
  hooks.showSaveMe = [page] {
    if (auto* save = page->mesSaveMeBox ? page->mesSaveMeBox->GetComponent<MessageSaveMe>() : nullptr)
      save->StartShowMessage();
  };
  hooks.showMissionsChallenge = [page] { page->ShowMissionsChallenge(); };
  hooks.guideStep = [page](int step) { page->ShowGuideStep(step); };
  hooks.updateCoinText = [] { SetText(Modules::textCoinPlay, std::to_string(Modules::coinPlayer)); };
  hooks.updateXPointText = [] { SetText(Modules::textXPointPlay, std::string("x").append(std::to_string(Modules::xPointPlayer))); };
  hooks.playMusic = [page](vg::AudioClip* clip) { RunRules::PlayAudioClipLoop(clip, page->gameObject()); };
  hooks.allowHoverbikeChanged = [](bool allowed) { ShowHeadStartLock(!allowed); };

  TrackHookSet& track = TrackHooks();
  track.playSound = [](vg::AudioClip* clip, bool coin) { RunRules::PlayAudioClipFree(clip, coin); };
  track.showMessageBonusRoad = [](int type) { RunRules::ShowMessageBonusRoad(type); };
}

}  // namespace

void AddRunFlowToMainScene() {
  static bool added = false;
  if (added) return;
  added = true;
  AddMainSceneExtension([](vg::World& world, MainSceneParts& parts) {
    // Only the game's own scene: the track's preview runs without pages.
    if (world.sceneName() != kMainSceneName) return;
    RegisterRunnerTemplates(world);
    PageMainGame* page = BuildMainPage(world, parts.camera, parts.scoreText);
    page->pointStartEnemyLeft = kChaserMenuPoint;
    // The main page's reset rebuilds the chain before every run.
    parts.resetChainOnStart = false;
    {
      vg::World::BuildScope scope(world);
      auto* follow = parts.camera->AddComponent<CameraController>();
      ApplyCameraFollow(*follow, GameCameraTuning(), static_cast<float>(vg::Screen::width()),
                        static_cast<float>(vg::Screen::height()));
    }
    vg::Object* touch = world.CreateObject("RunTouches");
    touch->AddComponent<RunnerHooksOwner>();
    auto* swipe = touch->AddComponent<SwipeRecognizer>();
    swipe->RememberOrigin();
    if (RunnerAutoplay()) {
      touch->AddComponent<AutoPlayer>()->headStartButtonPath = ButtonItemBuy::kHeadStart;
      touch->AddComponent<AutoplayPages>();
    }
    LinkTrack(parts.chain);
    LinkRunner(world, page, swipe);
  });
}

}  // namespace velgrim
