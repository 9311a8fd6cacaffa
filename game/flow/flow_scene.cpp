#include "game/flow/flow_scene.h"

#include "engine/core/world.h"
#include "engine/platform/screen.h"
#include "engine/ui/canvas.h"
#include "game/flow/button_item_buy.h"
#include "game/flow/run_cast.h"
#include "game/flow/flow_text.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/main_scene.h"
#include "game/flow/page_main_game.h"
#include "game/runner/auto_player.h"
#include "game/runner/camera_controller.h"
#include "game/runner/camera_tuning.h"
#include "game/runner/character_body.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/item_models.h"
#include "game/runner/power_rules.h"
#include "game/runner/run_preview.h"
#include "game/runner/runner_util.h"
#include "game/runner/swipe_recognizer.h"
#include "game/online/online_scene.h"
#include "game/scores/rival_markers.h"
#include "game/state/modules.h"
#include "game/track/terrain_controller.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {

constexpr const char* kMainSceneName = "MainGame";

// Where the chaser waits on the main page: to the left of the hero's lane and behind it, so
// it never hides the hero.
constexpr float kChaserX = -1.7f;
const vg::Vec3 kChaserMenuPoint{-2.2f, 0, -1.5f};

HeroController* HeroOf(vg::Object* o) { return o ? o->GetComponent<HeroController>() : nullptr; }
EnemyController* ChaserOf(vg::Object* o) { return o ? o->GetComponent<EnemyController>() : nullptr; }

// The run flow's cast in the game's scene: the runner's hero and chaser, the terrain chain
// and the camera rig. It holds the parts it drives; the swipe recogniser steers the hero
// made last.
class MainSceneCast : public vg::Component, public RunCast {
 public:
  TerrainController* chain = nullptr;
  SwipeRecognizer* swipe = nullptr;

  void Awake() override { SetCurrent(this); }
  void OnDestroy() override { ClearCurrent(this); }

  void ResetTrack() override {
    if (chain) chain->ResetTerrain();
  }
  void RestartCamera() override {
    if (CameraController* cam = CameraController::Main()) cam->CallStart();
  }
  vg::Object* CreateHero(vg::Object* parent, vg::Vec3 at) override {
    const CharacterCatalog& cat = GameCharacters();
    const CharacterData* who = cat.FindCharacter(Modules::codeHeroUse);
    if (!who) return nullptr;  // a stored code always names an owned hero
    const BoardData* board = cat.FindBoard(Modules::codeSkisUse);
    HeroController* hero = BuildHero(world(), *who, board ? *board : cat.boards.front());
    hero->gameObject()->SetParent(parent);
    hero->transform().SetPosition(at);
    hero->CallAniMenu(hero->aniActionMenu, 1, true);
    hero->UseSkisForShow();
    if (swipe) swipe->receiver = hero;
    return hero->gameObject();
  }
  void DestroyHero(vg::Object* hero) override {
    if (swipe && swipe->receiver == HeroOf(hero)) swipe->receiver = nullptr;
    world().Destroy(hero);
  }
  vg::Object* CreateChaser(vg::Object* parent, vg::Vec3 at) override {
    EnemyController* chaser = BuildChaser(world());
    chaser->pointX = kChaserX;
    chaser->gameObject()->SetParent(parent);
    chaser->transform().SetPosition(at);
    chaser->CallAniMenu(chaser->aniIdleStart, 1);
    return chaser->gameObject();
  }
  float StartHeroSurprise(vg::Object* hero) override {
    RemoveModelUseItem(hero, "Skis");
    HeroController* h = HeroOf(hero);
    const vg::Vec3 show = h && h->pointShowHero ? h->pointShowHero->transform.position() : hero->transform.position();
    hero->transform.SetPosition({show.x, Modules::pointHeroTerrain, show.z});
    if (!h) return 0;
    for (vg::Object* o : h->listObjectHide)
      if (o) o->SetActive(false);
    return h->CallAniMenu(h->aniOhNoMenu, 1, false);
  }
  vg::Vec3 StartChaserRunning(vg::Object* chaserObject) override {
    EnemyController* chaser = ChaserOf(chaserObject);
    const vg::Vec3 p = chaserObject->transform.position();
    if (!chaser) return p;
    chaser->CallAniMenu(chaser->aniRun, 1);
    return vg::Vec3{chaser->pointX, p.y, chaser->pointZNear};
  }
  void StartRun(vg::Object* hero, vg::Object* chaser) override {
    if (HeroController* h = HeroOf(hero)) {
      h->SetupShowMenu(0);
      h->ReStart();
    }
    if (EnemyController* c = ChaserOf(chaser)) c->ReStart(false);
  }
  void EndHeroPowerUps() override {
    if (HeroController* h = HeroOf(Modules::mainCharacter)) h->ResetItemUse();
  }
  void RestartHero() override {
    if (HeroController* h = HeroOf(Modules::mainCharacter)) h->ReStart();
  }
  void RestartChaserAndRun() override {
    if (EnemyController* chaser = EnemyController::Current()) chaser->ReStart(false);
    if (HeroController* h = HeroOf(Modules::mainCharacter)) h->statusHero = StatusHero::run;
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
    ScreenStack* screens = ScreenStack::Current();
    if (!page || !screens) return;
    // The button the player would press on what is on top; the offer to continue runs out.
    static constexpr std::pair<const char*, const char*> kPress[] = {{"Rate", "ButtonRateClose"},
                                                                     {"BonusFirst", "ButtonBonusOk"},
                                                                     {"NewBest", "ButtonTapContinue"},
                                                                     {"MysteryBox", "ButtonTapBox"},
                                                                     {"Leaderboards", "ButtonResultPlay"},
                                                                     {"RaceResult", "ButtonRaceOkay"}};
    const char* next = nullptr;
    if (Screen* top = screens->Top()) {
      for (const auto& [screen, button] : kPress)
        if (top->screenName() == screen) next = button;
    } else if (Modules::statusGame == StatusGame::menu && Shown(page->containUIMenu)) {
      next = AutoplayRaces() ? "ButtonOnline" : "ButtonTapPlay";
    }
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

}  // namespace

void AddRunFlow(vg::World& world, MainSceneParts& parts) {
  if (world.sceneName() != kMainSceneName) return;
  {
    RegisterRunnerTemplates(world);
    PageMainGame* page = BuildMainPage(world, parts.camera, parts.scoreText);
    page->pointStartEnemyLeft = kChaserMenuPoint;
    BuildOnlineRace(world, *page, parts.camera);
    if (parts.chain) AttachRivalPassEffect(*parts.chain, page->containUIPlay);
    // The main page's reset rebuilds the chain before every run.
    parts.resetChainOnStart = false;
    {
      vg::World::BuildScope scope(world);
      auto* follow = parts.camera->AddComponent<CameraController>();
      ApplyCameraFollow(*follow, GameCameraTuning(), static_cast<float>(vg::Screen::width()),
                        static_cast<float>(vg::Screen::height()));
    }
    vg::Object* touch = world.CreateObject("RunTouches");
    auto* swipe = touch->AddComponent<SwipeRecognizer>();
    swipe->RememberOrigin();
    swipe->UpdateValueSensitivity(Modules::valueSensitivity);
    page->swipe = swipe;
    auto* cast = touch->AddComponent<MainSceneCast>();
    cast->chain = parts.chain;
    cast->swipe = swipe;
    if (RunnerAutoplay()) {
      touch->AddComponent<AutoPlayer>()->headStartButtonPath = ButtonItemBuy::kHeadStart;
      touch->AddComponent<AutoplayPages>();
    }
  }
}

}  // namespace velgrim
