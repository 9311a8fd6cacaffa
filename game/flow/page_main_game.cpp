/*
 * Drives the main page through the life of a run: reset to the menu, tap, start animation, play.
 * Modules::statusGame gates the steps: ClickPlayGame and StartMainGame act only in menu,
 * StartMainGame sets start, and EndStartAnimation sets play once Update has run the animation out.
 * RunCast, when there is one, supplies hero, chaser, track and camera. Other parts reach the page
 * through events and through the widgets it registers in Modules. Delayed calls that belong to one
 * run carry runSerial_, so a reset makes them void.
 */
#include "game/flow/page_main_game.h"

#include <cmath>

#include <algorithm>
#include <iterator>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/ui/dialog.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/core/game_events.h"
#include "game/flow/button_item_buy.h"
#include "game/flow/flow_text.h"
#include "game/flow/run_cast.h"
#include "game/flow/run_rules.h"
#include "game/runner/power_rules.h"
#include "game/runner/runner_util.h"
#include "game/runner/swipe_recognizer.h"
#include "game/scores/avatar_picture.h"
#include "game/scores/board_names.h"
#include "game/state/modules.h"
#include "game/ui/helpers/ui_helpers.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

namespace {

// The page that woke last; null before the first Awake and after that page is destroyed.
PageMainGame* g_main = nullptr;

// Changes only a to z. The bytes of accented or non-Latin letters in UTF-8 lie outside that range
// and pass through untouched.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Null when the container, its child or the animator is missing; callers then go on without the
// animation.
vg::Animator* PageAnimator(vg::Object* containMain) {
  if (!containMain) return nullptr;
  vg::Object* o = containMain->Find("PageAnimation");
  return o ? o->GetComponent<vg::Animator>() : nullptr;
}

ScreenStack* Screens() { return ScreenStack::Current(); }

// Having no screen stack counts as nothing open.
bool NothingOpen() {
  ScreenStack* screens = Screens();
  return !screens || screens->Empty();
}

}  // namespace

PageMainGame* PageMainGame::Main() { return g_main; }

void PageMainGame::Awake() {
  g_main = this;
  RegisterInRecord();
  ChangeAllLanguage();
  vg::ui::SetClickSound([] { Modules::PlayAudioClipFree(Modules::audioButton); });
  if ((input_ = world().GetSubsystem<vg::Input>()))
    backListener_ = input_->AddBackListener([this] { return HandleBackKey(); });
  ListenToTheRun();
}

void PageMainGame::OnDestroy() {
  // The listener holds a pointer to this page, so it must be gone before the page is.
  if (input_ && backListener_) input_->RemoveListener(backListener_);
  backListener_ = 0;
  // Cleared only if it still points here, so a newer page that has already taken over stays
  // current.
  if (g_main == this) g_main = nullptr;
}

// What the run tells the page's interface.
void PageMainGame::ListenToTheRun() {
  Listen<events::CoinsChanged>([this](const events::CoinsChanged& e) { SetText(textCoinPlay, std::to_string(e.coins)); });
  Listen<events::MultiplierChanged>([this](const events::MultiplierChanged& e) {
    SetText(textXPointPlay, std::string("x").append(std::to_string(e.multiplier)));
  });
  Listen<events::GuideStep>([this](const events::GuideStep& e) { ShowGuideStep(e.step); });
  Listen<events::GuideEnded>([this](const events::GuideEnded&) { Show(panelGameGuide, false); });
  Listen<events::BonusRoadCovered>([this](const events::BonusRoadCovered&) {
    Modules::PlayAudioClipLoop(Modules::audioRoadBonus, gameObject());
  });
  Listen<events::BonusRoadLeft>([this](const events::BonusRoadLeft&) {
    Modules::PlayAudioClipLoop(Modules::audioBackgrond, gameObject());
  });
  Listen<events::BonusRoadTurned>([](const events::BonusRoadTurned&) { RunRules::ShowMessageBonusRoad(2); });
  // A fall off the track ends the run at once, without a continue.
  Listen<events::FellOffTrack>([](const events::FellOffTrack&) { RunRules::HandleGameOver(); });
  // Home in the pause dialog arrives here: the dialog only publishes the request, and the page
  // does the reset.
  Listen<events::MainPageRequested>([this](const events::MainPageRequested&) { ResetGame(); });
  Listen<events::LanguageChanged>([this](const events::LanguageChanged&) { ChangeAllLanguage(); });
}

// Copies the page's references into the shared record. A field assigned after this has run is not
// seen through Modules until it runs again.
void PageMainGame::RegisterInRecord() {
  Modules::containMainGame = containMainGame;
  Modules::textCoinPlay = textCoinPlay;
  Modules::textScorePlay = textScorePlay;
  Modules::textXPointPlay = textXPointPlay;
  Modules::textHighScore = textHighScore;
  Modules::containMesItems = containMesItems;
  Modules::containButtonBuy = containButtonBuy;
  Modules::containEffectAddPoint = containEffectAddPoint;
  Modules::panelHighScoreNow = panelHighScoreNow;
  Modules::panelViewEnemy = panelViewEnemy;
  Modules::panelGameGuide = panelGameGuide;
  Modules::panelMissions = panelMissions;
  Modules::panelChallenge = panelChallenge;
  Modules::panelBonus = panelBonus;
  Modules::panelCrackGlass = panelCrackGlass;
  Modules::panelFakeCity = panelFakeCity;
  Modules::panelBGEffectBonus = panelBGEffectBonus;
  Modules::panelTextEffectBonus = panelTextEffectBonus;
  Modules::panelTextEffectWinLose = panelTextEffectWinLose;
  Modules::parentResultOnline = parentResultOnline;
  Modules::parReborn = parReborn;
  Modules::parSkisCollider = parSkisCollider;
  Modules::parSpeedFly = parSpeedFly;
}

void PageMainGame::Start() {
  // Keeps ticking for the life of the page; RewardEffect itself does nothing outside the menu.
  InvokeRepeating(2, 2, [this] { RewardEffect(); });
  ResetGame();
}

// ---------------------------------------------------------------- reset and start

void PageMainGame::ResetGame() {
  PlayParticles(parSpeedFly, false);

  if (ScreenStack* screens = Screens()) screens->CloseAll();
  Show(containUIMenu, true);
  Show(containUIPlay, false);
  SetText(textCoinPlay, "0");
  SetText(textScorePlay, "0");

  Modules::PlayAudioClipLoop(Modules::audioBackgrond, gameObject());
  if (vg::Animator* anim = PageAnimator(containMainGame)) {
    anim->SetEnabled(true);
    // Drops a play trigger that has not been used yet, so it cannot start the run after the reset.
    // ClickPlayGame does the opposite with TriReset.
    anim->ResetTrigger("TriPlay");
    anim->SetTrigger("TriReset");
  }
  Show(containMainGame, true);

  SetText(textTotalSkis, std::to_string(Modules::totalSkis));
  SetText(textTotalKeys, std::to_string(Modules::totalKey));
  SetText(textTotalCoins, std::to_string(Modules::totalCoin));
  SetText(textBestScore, ScoreText(Modules::totalScore));

  RunRules::ResetGame();
  // Voids the delayed calls of the run before: one scheduled under serial 4 now finds 5 and
  // returns.
  ++runSerial_;
  // Without this, a reset in the middle of the start animation would let Update finish it and
  // switch the fresh menu to play.
  mesAniStart_ = false;
  playStarted_ = false;
  if (RunCast* cast = RunCast::Current()) {
    cast->ResetTrack();
    cast->RestartCamera();
  }

  // The order matters: the characters come after the track is reset, and CheckTapNow comes last
  // because it may start a run at once, which needs the new hero.
  CreateCharacters();
  CheckTapNow();
}

void PageMainGame::CheckTapNow() {
  if (Modules::autoTapPlay) {
    // Cleared before the start, so the request begins one run and the next reset shows the menu.
    // On this path MainPageShown is not published, so the rate prompt gets no offer.
    Modules::autoTapPlay = false;
    ClickPlayGame(false);
    return;
  }
  // The menu is up (the rate prompt may offer itself now).
  Publish(events::MainPageShown{});
}

void PageMainGame::ClickPlayGame(bool playAudio) {
  // The status stays menu until StartMainGame, so playStarted_ is what turns away a second tap
  // during the page animation.
  if (Modules::statusGame != StatusGame::menu || playStarted_) return;
  playStarted_ = true;
  if (playAudio) Modules::PlayAudioClipFree(Modules::audioTapPlay);
  Modules::PlayAudioClipFree(Modules::audioPoStart);
  Publish(events::PlayTapped{});
  Show(containUIMenu, false);
  vg::Animator* anim = PageAnimator(containMainGame);
  if (anim && anim->isActiveAndEnabled()) {
    anim->ResetTrigger("TriReset");
    anim->SetTrigger("TriPlay");
  } else {
    // With no running animator to take the trigger, the start goes on directly.
    StartMainGame();
  }
}

void PageMainGame::StartMainGame() {
  // Lets the start happen once: after the first call the status is start, and a repeated call
  // returns here.
  if (Modules::statusGame != StatusGame::menu) return;
  playStarted_ = false;
  Modules::statusGame = StatusGame::start;
  Modules::PlayAudioClipFree(Modules::audioSurprise);
  RunCast* cast = RunCast::Current();
  vg::Object* hero = Modules::mainCharacter;
  // One second is the length used when there is no hero or no cast to give its own.
  timeAniStart_ = 1;
  if (hero) {
    // Taken before the surprise begins, so Update steers the hero back to where it stood at the
    // tap.
    pointHeroTarget_ = hero->transform.position();
    if (cast) timeAniStart_ = cast->StartHeroSurprise(hero);
  }
  runTimeAniStart_ = 0;
  mesAniStart_ = true;
  // Without a cast the target is the chaser's own place, so it stands still.
  if (createEnemyLeft)
    pointEnemyLeftTarget_ = cast ? cast->StartChaserRunning(createEnemyLeft) : createEnemyLeft->transform.position();
}

void PageMainGame::Update() {
  if (vg::Time().timeScale == 0) {
    // Sent on each stopped frame, so a swipe begun before the pause cannot carry on after it.
    InputButtonUp({});
    return;
  }
  if (!mesAniStart_) return;
  const float dt = vg::Time().deltaTime;
  // 7.5 units a second whatever the frame rate: at 60 frames a second each step is 0.125.
  // MoveTowards stops at the target, so a long frame does not overshoot.
  const float step = 7.5f * dt;
  if (vg::Object* hero = Modules::mainCharacter)
    hero->transform.SetPosition(vg::MoveTowards(hero->transform.position(), pointHeroTarget_, step));
  if (createEnemyLeft)
    createEnemyLeft->transform.SetPosition(vg::MoveTowards(createEnemyLeft->transform.position(), pointEnemyLeftTarget_, step));
  runTimeAniStart_ += dt;
  if (runTimeAniStart_ >= timeAniStart_) EndStartAnimation();
}

// Ends the start phase and opens play. The animation ends by time and not by distance, so the hero
// is set on its target in case the steps fell short: one second covers 7.5 units at most. The
// chaser is left where it has got to.
void PageMainGame::EndStartAnimation() {
  mesAniStart_ = false;
  if (vg::Object* hero = Modules::mainCharacter) hero->transform.SetPosition(pointHeroTarget_);
  Modules::statusGame = StatusGame::play;
  Show(containUIPlay, true);
  if (buttonPause) {
    // An online race cannot be paused, so its button is disabled here; ButtonPauseClick refuses it
    // as well.
    if (auto* status = buttonPause->gameObject()->GetComponent<ButtonStatus>())
      Modules::startViewOnline ? status->Disable() : status->Enable();
    else
      buttonPause->interactable = !Modules::startViewOnline;
  }
  CreateButtonItemBuys();
  if (RunCast* cast = RunCast::Current()) cast->StartRun(Modules::mainCharacter, createEnemyLeft);
  // Counts the seconds CheckAvatarEnemy waits for the rival list, so it starts from zero with each
  // run.
  runtime_ = 0;
  const int serial = runSerial_;
  Invoke(1, [this, serial] {
    if (serial == runSerial_) CheckAvatarEnemy();
  });
  Show(panelMissions, false);
  Show(panelChallenge, false);

  // Shows only the first step of the guide. The later ones come as GuideStep events to
  // ShowGuideStep, and GuideEnded hides the panel.
  if (Modules::gameGuide == "YES") {
    if (Modules::startViewOnline) {
      Modules::gameGuide = "NO";  // no tutorial in a race; the stored value still asks for it
    } else {
      SetAllowHoverbike(false);
      if (panelGameGuide) {
        panelGameGuide->SetActive(true);
        vg::ui::Text* guide = textGuide ? textGuide : TextOf(panelGameGuide->FindChildByName("TextGuide"));
        Localize(guide, AllLanguages::playSwipeLeft);
      }
      Modules::distanceEnemy = 2;
    }
  }
  // Missions and challenges show their panels from here (and when the guide ends).
  Publish(events::RunStarted{});
}

// ---------------------------------------------------------------- consumable buttons

void PageMainGame::CreateOneButtonItemBuy(const std::string& code, int count, float height) {
  vg::Object* button = world().Instantiate(panelShowBuyItems, containButtonBuy);
  // A template that cannot be made leaves the player without this button; the run goes on.
  if (!button) return;
  button->name = code;
  button->transform.localPosition.y = height;
  if (vg::Object* icon = button->FindChildByName("Icon"))
    if (auto* img = icon->GetComponent<vg::ui::Image>())
      img->texture = code == ButtonItemBuy::kHeadStart ? Modules::iconHeadStart : Modules::iconScoreBooster;
  SetText(button->FindChildByName("Number"), std::to_string(count));
  auto* use = button->GetComponent<ButtonItemBuy>();
  // The template may bring its own component; one is added only when it does not.
  if (!use) use = button->AddComponent<ButtonItemBuy>();
  use->codeItem = code;
  if (auto* b = button->GetComponent<vg::ui::Button>()) b->AddListener([use] { use->ClickButton(); });
  use->ShowLock(false);
  vg::ui::OpenDialog(button);
}

void PageMainGame::CreateButtonItemBuys() {
  // Only when a hero is there to take them.
  if (containButtonBuy && !panelShowBuyItems.empty() && world().events().HasListeners<events::ConsumableUsed>()) {
    const bool head = Modules::totalHeadStart > 0;
    const bool booster = Modules::totalScoreBooster > 0;
    if (head) CreateOneButtonItemBuy(ButtonItemBuy::kHeadStart, Modules::totalHeadStart, 0);
    // The booster sits at 120 above the head start when both are owned, and takes the place at 0
    // when it is alone.
    if (booster) CreateOneButtonItemBuy(ButtonItemBuy::kScoreBooster, Modules::totalScoreBooster, head ? 120.0f : 0.0f);
  }
  SetAllowHoverbike(false);
}

// Rebuilds the buttons from the current counts, so an item that has run out loses its button.
// Children already marked as destroyed can still be in the list and are skipped.
void PageMainGame::ReCreateButtonItemBuys() {
  if (containButtonBuy)
    for (vg::Object* child : containButtonBuy->children())
      if (!child->destroyed()) world().Destroy(child);
  CreateButtonItemBuys();
}

// ---------------------------------------------------------------- characters

void PageMainGame::CreateCharacters() {
  const float h = Modules::pointHeroTerrain;
  if (parentCam) {
    vg::Vec3 p = parentCam->transform.position();
    parentCam->transform.SetPosition({p.x, h, p.z});
  }
  RunCast* cast = RunCast::Current();
  // The old hero goes back through the cast when there is one. The shared pointer is cleared even
  // if no new hero follows, so nobody is left holding the destroyed one.
  if (Modules::mainCharacter) {
    if (cast)
      cast->DestroyHero(Modules::mainCharacter);
    else
      world().Destroy(Modules::mainCharacter);
    Modules::mainCharacter = nullptr;
  }
  // The hero is placed 0.3 above the terrain height. Without a cast there is no hero, which is why
  // the start code checks for null.
  if (cast) Modules::mainCharacter = cast->CreateHero(containMainGame, {0, h + 0.3f, 0});
  if (createEnemyLeft) world().Destroy(createEnemyLeft);
  createEnemyLeft = nullptr;
  if (cast) createEnemyLeft = cast->CreateChaser(containMainGame, pointStartEnemyLeft + vg::Vec3{0, h, 0});
}

// ---------------------------------------------------------------- menu effects and buttons

void PageMainGame::RewardEffect() {
  if (Modules::statusGame != StatusGame::menu) return;
  // Compares what is owned with the value last shown. Going from 3 to 5 floats a 2 and changes the
  // number 0.3 seconds later. The old value is updated at once, so the next tick does not repeat
  // it, and changes made during a run show up back on the menu.
  if (Modules::totalSkis != oldValueSkis_) {
    const int diff = Modules::totalSkis - oldValueSkis_;
    if (parentSkis) ShowPanelEffectAddPoint(diff, {0, 0, 0}, parentSkis, 0.3f);
    Invoke(0.3f, [this] { SetText(textSkis, std::to_string(Modules::totalSkis)); });
    oldValueSkis_ = Modules::totalSkis;
  }
  if (Modules::totalKey != oldValueKeys_) {
    const int diff = Modules::totalKey - oldValueKeys_;
    if (parentKey) ShowPanelEffectAddPoint(diff, {0, 0, 0}, parentKey, 0.3f);
    Invoke(0.3f, [this] { SetText(textKey, std::to_string(Modules::totalKey)); });
    oldValueKeys_ = Modules::totalKey;
  }
}

void PageMainGame::ButtonPauseClick() {
  if (Modules::startViewOnline || Modules::statusGame != StatusGame::play) return;
  // A stopped clock means a pause or its count is still on, and an open screen would end up under
  // the dialog.
  if (vg::Time().timeScale == 0 || !NothingOpen()) return;
  Screens()->Open("Pause");
}

bool PageMainGame::HandleBackKey() {
  // Whatever is open over the page has the back key first (the stack's listener).
  if (vg::Time().timeScale == 0 || !NothingOpen()) return false;
  if (Modules::statusGame == StatusGame::play) {
    // In an online race ButtonPauseClick refuses, so the key is used up there with no effect.
    ButtonPauseClick();
    return true;
  }
  if (Modules::statusGame == StatusGame::menu && Shown(containUIMenu)) return Screens() && Screens()->Open("Settings");
  return false;
}

// ---------------------------------------------------------------- rival panel

void PageMainGame::CheckAvatarEnemy() {
  if (Modules::statusGame != StatusGame::play && Modules::statusGame != StatusGame::over) return;
  // The race's panel shows the opponent, not the rival list: it does not wait for one.
  if (Modules::fbHighScore.empty() && runtime_ < maxTime_ && !Modules::startViewOnline) {
    // Tries again each second until the list arrives or maxTime_ waits have passed. The first
    // check comes one second into the run, so the panel appears at the latest maxTime_ + 1 seconds
    // in, with or without rivals.
    ++runtime_;
    const int serial = runSerial_;
    Invoke(1, [this, serial] {
      if (serial == runSerial_) CheckAvatarEnemy();
    });
    return;
  }
  ShowRivalPanel();
}

void PageMainGame::ShowRivalPanel() {
  if (Modules::startViewOnline) {
    // The online race's panel shows the opponent (the race fills it).
    Show(panelViewEnemy, true);
    return;
  }
  if (!panelHighScoreNow) return;
  panelHighScoreNow->SetActive(true);
  // The score to beat is the player's own best unless a rival is found below.
  Modules::totalScoreNow = Modules::totalScore;
  vg::Object* avatar = panelHighScoreNow->FindChildByName("Avatar");
  vg::ui::Image* avatarImage = avatar ? avatar->GetComponent<vg::ui::Image>() : nullptr;
  // The rival's name; the track writes the next one into the same text.
  vg::ui::Text* name = TextOf(panelHighScoreNow->FindChildByName("TextHighScore"));
  // With no rivals the panel shows the player: own picture and name if the picture is there, else
  // the blank picture and the high score label.
  if (Modules::fbHighScore.empty()) {
    if (Modules::fbMyAvatar != vg::kNoTexture) {
      if (avatarImage) avatarImage->texture = Modules::fbMyAvatar;
      ApplyFont(name);
      SetText(name, Upper(Modules::fbName));
    } else {
      if (avatarImage) avatarImage->texture = Modules::iconAvatarNull;
      Localize(name, AllLanguages::playHighScore);
    }
  } else {
    // The next rival is the last entry. Names, pictures and scores are separate lists, so their
    // last entries must belong to the same rival; names and pictures may be empty, scores may not
    // on this branch.
    const std::string rival = Modules::fbNameEnemy.empty() ? std::string() : Modules::fbNameEnemy.back();
    ApplyFont(name);
    SetText(name, RivalPanelName(rival));
    if (!Modules::fbAvatarEnemy.empty() && avatarImage) {
      // The picture keeps its texture for as long as the panel's list holds it.
      if (!rivalAvatars_) rivalAvatars_ = std::make_shared<AvatarList>();
      StartAvatarDownload(*avatarImage, Modules::fbAvatarEnemy.back(), 0, rivalAvatars_,
                          [avatarImage](const AvatarPicture& picture) {
                            if (picture) avatarImage->texture = picture->id();
                          });
    }
    Modules::totalScoreNow = Modules::fbHighScore.back();
  }
  // Rounded to whole points and shown as no less than zero: 1500 to beat with 320.4 scored gives
  // 1180, and a score already past the target gives 0.
  const long long need = static_cast<long long>(std::nearbyint(Modules::totalScoreNow - Modules::scorePlayer));
  char buf[96];
  if (vg::ui::Text* shown = TextOf(textHighScore))
    shown->SetText(AllLanguages::WithNumber(AllLanguages::playPointsToGo, Modules::indexLanguage, std::max(0LL, need),
                                           buf, sizeof buf));
}

// ---------------------------------------------------------------- touches and labels

namespace {
// The recogniser counts y upwards.
vg::Vec2 Upwards(vg::Vec2 screen) { return {screen.x, vg::ui::Canvas::ScreenSize().y - screen.y}; }
}  // namespace

void PageMainGame::InputButtonDown(vg::Vec2 screen) {
  if (!swipe) return;
  // Read again on each press, so a change of screen size between touches is taken in.
  swipe->screenSize = vg::ui::Canvas::ScreenSize();
  // On a screen 1280 high, a press at y = 100 reaches the recogniser as 1180.
  swipe->InputButtonDown(Upwards(screen));
}
void PageMainGame::InputButtonStay(vg::Vec2 screen) {
  if (swipe) swipe->InputButtonStay(Upwards(screen));
}
// The position is not used, which is why Update can release a touch with an empty one.
void PageMainGame::InputButtonUp(vg::Vec2) {
  if (swipe) swipe->InputButtonUp();
}

void PageMainGame::ShowGuideStep(int step) {
  if (!panelGameGuide) return;
  vg::ui::Text* text = textGuide ? textGuide : TextOf(panelGameGuide->FindChildByName("TextGuide"));
  vg::Object* arrow = panelGameGuide->FindChildByName("ArrowGuide");
  vg::Object* icon = panelGameGuide->FindChildByName("IconItemBuy");
  // The arrow's picture points left; each step turns it to the next swipe.
  struct Step {
    const LangText* text;
    float arrowZ;  // < 0: hidden
  };
  // Decides step 5: with a head start owned it explains the hoverbike, otherwise it already shows
  // the closing text of step 6.
  const bool headStart = Modules::totalHeadStart > 0;
  const Step steps[] = {
      {&AllLanguages::playSwipeLeft, 0},
      {&AllLanguages::playSwipeRight, 180},
      {&AllLanguages::playSwipeUp, 270},
      {&AllLanguages::playSwipeDown, 90},
      {&AllLanguages::playUseHoverboard, -1},
      {headStart ? &AllLanguages::playUseHoverbike : &AllLanguages::playBeginMove, -1},
      {&AllLanguages::playBeginMove, -1},
  };
  // A step outside the table leaves the panel as it is.
  if (step < 0 || step >= static_cast<int>(std::size(steps))) return;
  Localize(text, *steps[step].text);
  if (arrow) {
    // Step 2 turns the arrow to 270; steps 4 to 6 have -1 and hide it. Zero is a real angle, the
    // one for the first swipe, so only negative values hide.
    arrow->SetActive(steps[step].arrowZ >= 0);
    if (steps[step].arrowZ >= 0) arrow->transform.SetLocalEulerAngles({0, 0, steps[step].arrowZ});
  }
  if (icon) {
    auto* img = icon->GetComponent<vg::ui::Image>();
    if (img && step == 5 && headStart) {
      // Without a loaded head-start picture the icon keeps the one it has.
      img->texture = Modules::iconHeadStart != vg::kNoTexture ? Modules::iconHeadStart : img->texture;
      img->SetEnabled(true);
    }
    // The head-start step is over once the button has been pressed.
    if (img && step == 6) img->SetEnabled(false);
  }
}

// Runs on waking and again on each language change, so it must stay repeatable. It covers only the
// fixed labels; the guide text gets just its font, because its words depend on the current step.
void PageMainGame::ChangeAllLanguage() {
  Localize(textTapToPlay, AllLanguages::menuTapToPlay);
  for (const MenuLabel& l : menuLabels) Localize(l.text, *l.entry);
  Localize(textBestLabel, AllLanguages::playHighScore);
  AlignOnScreen(textBestLabel, vg::HAlign::Right);
  ApplyFont(textGuide);
  for (vg::ui::Text* t : textsTitleFont) ApplyFont(t);
}

}  // namespace velgrim
