#include "game/flow/page_main_game.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/ui/dialog.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "game/flow/button_item_buy.h"
#include "game/flow/dialogs.h"
#include "game/flow/flow_links.h"
#include "game/flow/flow_text.h"
#include "game/flow/run_rules.h"
#include "game/scores/avatar_picture.h"
#include "game/state/modules.h"
#include "game/ui/helpers/ui_helpers.h"

namespace velgrim {

namespace {

PageMainGame* g_main = nullptr;

template <class F, class... A>
void Call(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

vg::Animator* PageAnimator(vg::Object* containMain) {
  if (!containMain) return nullptr;
  vg::Object* o = containMain->Find("PageAnimation");
  return o ? o->GetComponent<vg::Animator>() : nullptr;
}

}  // namespace

PageMainGame* PageMainGame::Main() { return g_main; }

void PageMainGame::Awake() {
  g_main = this;
  originSwipeDistX = minSwipeDistX;
  originSwipeDistY = minSwipeDistY;
  UiHooks().swipe = {&minSwipeDistX, &minSwipeDistY, &originSwipeDistX, &originSwipeDistY};
  UpdateValueSensitivity();
  UiHooks().playSound = [](vg::AudioClip* clip) { RunRules::PlayAudioClipFree(clip); };
  RegisterInRecord();
  ChangeAllLanguage();
  vg::ui::SetClickSound([] { RunRules::PlayAudioClipFree(Modules::audioButton); });
  if ((input_ = world().GetSubsystem<vg::Input>()))
    backListener_ = input_->AddBackListener([this] { return HandleBackKey(); });
}

void PageMainGame::OnDestroy() {
  if (input_ && backListener_) input_->RemoveListener(backListener_);
  backListener_ = 0;
  if (UiHooks().swipe.minSwipeDistX == &minSwipeDistX) UiHooks().swipe = {};
  if (g_main == this) {
    g_main = nullptr;
    Links() = FlowLinks{};  // the scene's parts go with the page
  }
}

void PageMainGame::RegisterInRecord() {
  Modules::containMainGame = containMainGame;
  Modules::containHeroConstruct = containHeroConstruct;
  Modules::containAchievement = containAchievement;
  Modules::containShopItem = containShopItem;
  Modules::containHighScore = containHighScore;
  Modules::containOpenBox = containOpenBox;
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
  Modules::mesSaveMeBox = mesSaveMeBox;
  Modules::mesNotEnoughKey = mesNotEnoughKey;
  Modules::bonusFirstBox = bonusFirstBox;
  Modules::resultOnlineBox = resultOnlineBox;
  Modules::parReborn = parReborn;
  Modules::parSkisCollider = parSkisCollider;
  Modules::parSpeedFly = parSpeedFly;
}

void PageMainGame::Start() {
  InvokeRepeating(2, 2, [this] { RewardEffect(); });
  ResetGame();
}

// ---------------------------------------------------------------- reset and start

void PageMainGame::ResetGame() {
  Call(Links().stopParticles, parSpeedFly);
  if (butShareVideo) butShareVideo->SetActive(Links().videoAvailable && Links().videoAvailable());
  ButtonStopRecord();

  Show(rateBox, false);
  Show(containUIMenu, true);
  Show(containUIPlay, false);
  SetText(textCoinPlay, "0");
  SetText(textScorePlay, "0");

  RunRules::PlayAudioClipLoop(Modules::audioBackgrond, gameObject());
  if (vg::Animator* anim = PageAnimator(containMainGame)) {
    anim->SetEnabled(true);
    anim->ResetTrigger("TriPlay");
    anim->SetTrigger("TriReset");
  }

  Show(containMainGame, true);
  for (vg::Object* page : {containHeroConstruct, containAchievement, containShopItem, containHighScore, containOpenBox})
    Show(page, false);

  Call(Links().refreshMissionsMenu);

  SetText(textTotalSkis, std::to_string(Modules::totalSkis));
  SetText(textTotalKeys, std::to_string(Modules::totalKey));
  SetText(textTotalCoins, std::to_string(Modules::totalCoin));
  SetText(textBestScore, std::to_string(static_cast<long long>(Modules::totalScore)));

  RunRules::ResetGame();
  ++runSerial_;
  mesAniStart_ = false;
  playStarted_ = false;
  rivalCheckPending_ = false;
  Call(Links().resetTrack);
  Call(Links().restartCamera);
  Call(Links().resetHeightFog);

  CreateCharacters();
  CheckTapNow();
}

void PageMainGame::CheckTapNow() {
  if (Modules::autoTapPlay) {
    Modules::autoTapPlay = false;
    ClickPlayGame(false);
    return;
  }
  if (Modules::totalUseGame > 2 && Modules::clickRate == 0) {
    const int serial = runSerial_;
    Invoke(1, [this, serial] {
      if (serial == runSerial_) ShowRateIfIdle();
    });
  }
}

void PageMainGame::ShowRateIfIdle() {
  if (Modules::statusGame != StatusGame::menu) return;
  if (!Shown(containMainGame) || !Shown(containUIMenu) || !CheckNoMessageShow()) return;
  if (!rateBox) return;
  OpenDialogObject(rateBox);
  if (auto* rate = rateBox->GetComponent<MessageRate>()) rate->StartShowMessage();
}

void PageMainGame::ClickPlayGame(bool playAudio) {
  if (Modules::statusGame != StatusGame::menu || playStarted_) return;
  playStarted_ = true;
  if (playAudio) RunRules::PlayAudioClipFree(Modules::audioTapPlay);
  RunRules::PlayAudioClipFree(Modules::audioPoStart);
  Show(rateBox, false);
  Show(containUIMenu, false);
  vg::Animator* anim = PageAnimator(containMainGame);
  if (anim && anim->isActiveAndEnabled()) {
    anim->ResetTrigger("TriReset");
    anim->SetTrigger("TriPlay");
  } else {
    StartMainGame();
  }
}

void PageMainGame::StartMainGame() {
  if (Modules::statusGame != StatusGame::menu) return;
  playStarted_ = false;
  Modules::statusGame = StatusGame::start;
  RunRules::PlayAudioClipFree(Modules::audioSurprise);
  vg::Object* hero = Modules::mainCharacter;
  timeAniStart_ = 1;
  if (hero) {
    Call(Links().removeBoard, hero);
    pointHeroTarget_ = hero->transform.position();
    vg::Vec3 show = Links().heroShowPoint ? Links().heroShowPoint(hero) : pointHeroTarget_;
    hero->transform.SetPosition({show.x, Modules::pointHeroTerrain, show.z});
    Call(Links().hideHeroMenuObjects, hero);
    if (Links().playHeroSurprise) timeAniStart_ = Links().playHeroSurprise(hero);
  }
  runTimeAniStart_ = 0;
  mesAniStart_ = true;
  if (createEnemyLeft) {
    pointEnemyLeftTarget_ =
        Links().chaserRunTarget ? Links().chaserRunTarget(createEnemyLeft) : createEnemyLeft->transform.position();
  }
  const int serial = runSerial_;
  Invoke(5, [this, serial] {
    if (serial == runSerial_) Show(carPolice, false);
  });
}

void PageMainGame::Update() {
  if (vg::Time().timeScale == 0) {
    InputButtonUp({});
    return;
  }
  if (!mesAniStart_) return;
  const float dt = vg::Time().deltaTime;
  const float step = 7.5f * dt;
  if (vg::Object* hero = Modules::mainCharacter)
    hero->transform.SetPosition(vg::MoveTowards(hero->transform.position(), pointHeroTarget_, step));
  if (createEnemyLeft)
    createEnemyLeft->transform.SetPosition(vg::MoveTowards(createEnemyLeft->transform.position(), pointEnemyLeftTarget_, step));
  runTimeAniStart_ += dt;
  if (runTimeAniStart_ >= timeAniStart_) EndStartAnimation();
}

void PageMainGame::EndStartAnimation() {
  mesAniStart_ = false;
  if (vg::Object* hero = Modules::mainCharacter) hero->transform.SetPosition(pointHeroTarget_);
  Modules::statusGame = StatusGame::play;
  Call(Links().runStarted);
  Show(containUIPlay, true);
  if (buttonPause) {
    if (auto* status = buttonPause->gameObject()->GetComponent<ButtonStatus>())
      Modules::startViewOnline ? status->Disable() : status->Enable();
    else
      buttonPause->interactable = !Modules::startViewOnline;
  }
  CreateButtonItemBuys();
  if (Modules::mainCharacter) Call(Links().heroStartRun, Modules::mainCharacter);
  if (createEnemyLeft) Call(Links().chaserStartRun, createEnemyLeft);
  runtime_ = 0;
  const int serial = runSerial_;
  rivalCheckPending_ = true;
  Invoke(1, [this, serial] {
    if (serial == runSerial_) CheckAvatarEnemy();
  });
  Show(panelMissions, false);
  Show(panelChallenge, false);
  Call(Links().hideMissionPanels);

  if (Modules::gameGuide != "YES") {
    ShowMissionsChallenge();
  } else if (Modules::startViewOnline) {
    Modules::gameGuide = "NO";  // no tutorial in a race; the stored value still asks for it
  } else {
    Call(Links().forbidHoverbike);
    Modules::allowUseHoverbike = false;
    if (panelGameGuide) {
      panelGameGuide->SetActive(true);
      vg::ui::Text* guide = textGuide ? textGuide : TextOf(panelGameGuide->FindChildByName("TextGuide"));
      Localize(guide, AllLanguages::playSwipeLeft);
    }
    Modules::distanceEnemy = 2;
  }
}

void PageMainGame::ShowMissionsChallenge() {
  if (!Modules::dataMissionsUse.empty() || !Modules::dataChallengeUse.empty()) Call(Links().showMissionPanels);
}

// ---------------------------------------------------------------- consumable buttons

void PageMainGame::CreateOneButtonItemBuy(const std::string& code, int count, float height) {
  vg::Object* button = world().Instantiate(panelShowBuyItems, containButtonBuy);
  if (!button) return;
  button->name = code;
  button->transform.localPosition.y = height;
  if (vg::Object* icon = button->FindChildByName("Icon"))
    if (auto* img = icon->GetComponent<vg::ui::Image>())
      img->texture = code == "headStart" ? Modules::iconHeadStart : Modules::iconScoreBooster;
  SetText(button->FindChildByName("Number"), std::to_string(count));
  auto* use = button->GetComponent<ButtonItemBuy>();
  if (!use) use = button->AddComponent<ButtonItemBuy>();
  use->codeItem = code;
  if (auto* b = button->GetComponent<vg::ui::Button>()) b->AddListener([use] { use->ClickButton(); });
  use->ShowLock(false);
  vg::ui::OpenDialog(button);
}

void PageMainGame::CreateButtonItemBuys() {
  if (containButtonBuy && !panelShowBuyItems.empty() && Links().useConsumable) {
    const bool head = Modules::totalHeadStart > 0;
    const bool booster = Modules::totalScoreBooster > 0;
    if (head) CreateOneButtonItemBuy(ButtonItemBuy::kHeadStart, Modules::totalHeadStart, 0);
    if (booster) CreateOneButtonItemBuy(ButtonItemBuy::kScoreBooster, Modules::totalScoreBooster, head ? 120.0f : 0.0f);
  }
  Call(Links().forbidHoverbike);
  Modules::allowUseHoverbike = false;
}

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
  if (Modules::mainCharacter) {
    if (Links().destroyHero)
      Links().destroyHero(Modules::mainCharacter);
    else
      world().Destroy(Modules::mainCharacter);
    Modules::mainCharacter = nullptr;
  }
  if (Links().createHero) {
    Modules::mainCharacter = Links().createHero(Modules::codeHeroUse, containMainGame, {0, h + 0.3f, 0});
    if (Modules::mainCharacter) Call(Links().giveBoard, Modules::mainCharacter, Modules::codeSkisUse);
  }
  if (carPolice) world().Destroy(carPolice);
  carPolice = nullptr;
  if (Links().createPoliceCar) {
    vg::Object* segment = Links().firstVisibleSegment ? Links().firstVisibleSegment() : nullptr;
    carPolice = Links().createPoliceCar(segment, pointPoliceCar + vg::Vec3{0, h, 0});
  }
  if (createEnemyLeft) world().Destroy(createEnemyLeft);
  createEnemyLeft = nullptr;
  if (Links().createChaser) createEnemyLeft = Links().createChaser(containMainGame, pointStartEnemyLeft + vg::Vec3{0, h, 0});
}

// ---------------------------------------------------------------- menu effects and buttons

void PageMainGame::RewardEffect() {
  if (Modules::statusGame != StatusGame::menu) return;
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

void PageMainGame::OpenPageFromMenu(vg::Object* container) {
  if (!container) return;
  Show(containMainGame, false);
  RunRules::OpenPage(container);
}

void PageMainGame::ButtonRankingClick() { OpenPageFromMenu(containAchievement); }

void PageMainGame::ButtonRateClick() {
  if (!rateBox) return;
  OpenDialogObject(rateBox);
  if (auto* rate = rateBox->GetComponent<MessageRate>()) rate->StartShowMessage();
}

void PageMainGame::ButtonPauseClick() {
  if (Modules::startViewOnline || Modules::statusGame != StatusGame::play || !mesPauseGame) return;
  if (Shown(mesPauseGame) || vg::Time().timeScale == 0) return;
  OpenDialogObject(mesPauseGame);
  if (auto* pause = mesPauseGame->GetComponent<MessagePauseGame>()) pause->ShowMessageBox();
}

bool PageMainGame::HandleBackKey() {
  // While paused the back key resumes, once the dialog is up and before the count begins.
  if (Shown(mesPauseGame) && !Shown(mesCountTime)) {
    if (auto* pause = mesPauseGame->GetComponent<MessagePauseGame>()) pause->ButtonCloseClick();
    return true;
  }
  if (vg::Time().timeScale == 0 || !CheckNoMessageShow()) return false;
  if (Modules::statusGame == StatusGame::play) {
    ButtonPauseClick();
    return true;
  }
  if (Modules::statusGame == StatusGame::menu && mesSetting && Shown(containUIMenu)) {
    OpenDialogObject(mesSetting);
    return true;
  }
  return false;
}

bool PageMainGame::CheckNoMessageShow() const {
  for (const vg::Object* d : {mesSetting, mesPauseGame, mesSaveMeBox, mesNotEnoughKey, getSkisBox, getKeysBox,
                              missionsBox, challengeBox, listLanguageBox, mesCountTime, rateBox, shareFBBox,
                              inviteFBBox, networkBox, roomBox, findOpponentsBox, bonusFirstBox, resultOnlineBox})
    if (d && d->activeSelf()) return false;
  return true;
}

void PageMainGame::UpdateKeys() { SetText(textTotalKeySave, std::to_string(Modules::totalKey)); }

void PageMainGame::UpdateNeedKeys(int total) {
  if (!textNeedKeys) return;
  ApplyFont(textNeedKeys);
  textNeedKeys->SetText(Tr(AllLanguages::playKeyNeed) + " " + std::to_string(total));
}

void PageMainGame::ButtonStopRecord() { Call(Links().stopRecord); }

// ---------------------------------------------------------------- rival panel

void PageMainGame::CheckAvatarEnemy() {
  if (Modules::statusGame != StatusGame::play && Modules::statusGame != StatusGame::over) return;
  if (Modules::fbHighScore.empty() && runtime_ < maxTime_) {
    ++runtime_;
    const int serial = runSerial_;
    Invoke(1, [this, serial] {
      if (serial == runSerial_) CheckAvatarEnemy();
    });
    return;
  }
  rivalCheckPending_ = false;
  ShowRivalPanel();
}

void PageMainGame::ShowRivalPanel() {
  if (Modules::startViewOnline) {
    Show(panelViewEnemy, true);
    Call(Links().resetViewEnemy);
    return;
  }
  if (!panelHighScoreNow) return;
  panelHighScoreNow->SetActive(true);
  Modules::totalScoreNow = Modules::totalScore;
  vg::Object* avatar = panelHighScoreNow->FindChildByName("Avatar");
  vg::ui::Image* avatarImage = avatar ? avatar->GetComponent<vg::ui::Image>() : nullptr;
  vg::ui::Text* name = TextOf(panelHighScoreNow->FindChildByName("Name"));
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
    const std::string rival = Modules::fbNameEnemy.empty() ? std::string() : Modules::fbNameEnemy.back();
    ApplyFont(name);
    SetText(name, Upper(rival));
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
  const long long need = static_cast<long long>(Modules::totalScoreNow - Modules::scorePlayer);
  SetText(textHighScore, std::to_string(std::max(0LL, need)));
}

// ---------------------------------------------------------------- touches and labels

void PageMainGame::InputButtonDown(vg::Vec2 screen) { Call(Links().inputDown, screen); }
void PageMainGame::InputButtonStay(vg::Vec2 screen) { Call(Links().inputStay, screen); }
void PageMainGame::InputButtonUp(vg::Vec2 screen) { Call(Links().inputUp, screen); }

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
  if (step < 0 || step >= static_cast<int>(std::size(steps))) return;
  Localize(text, *steps[step].text);
  if (arrow) {
    arrow->SetActive(steps[step].arrowZ >= 0);
    if (steps[step].arrowZ >= 0) arrow->transform.SetLocalEulerAngles({0, 0, steps[step].arrowZ});
  }
  if (icon && step == 5 && headStart)
    if (auto* img = icon->GetComponent<vg::ui::Image>()) {
      img->texture = Modules::iconHeadStart != vg::kNoTexture ? Modules::iconHeadStart : img->texture;
      img->SetEnabled(true);
    }
}

void PageMainGame::RemoveGuideLater(float seconds) {
  const int serial = runSerial_;
  Invoke(seconds, [this, serial] {
    if (serial != runSerial_) return;
    if (Links().removeGuide) {
      Links().removeGuide();
    } else {
      Show(panelGameGuide, false);
      ShowMissionsChallenge();
    }
  });
}

void PageMainGame::ChangeAllLanguage() {
  Localize(textTapToPlay, AllLanguages::menuTapToPlay);
  Localize(textButMission, AllLanguages::menuMissions);
  Localize(textButChallenge, AllLanguages::menuChallenge);
  Localize(textButUpVideo, AllLanguages::menuUpVideo);
  Localize(textButTopRun, AllLanguages::menuTopRun);
  Localize(textButHero, AllLanguages::menuHero);
  Localize(textButShop, AllLanguages::menuShop);
  Localize(textButOnline, AllLanguages::menuOnline);
  Localize(textButApply, AllLanguages::menuApply);
  Localize(textButCancel, AllLanguages::menuCancel);
  Localize(textFindOpponents, AllLanguages::menuFindOpponents);
  Localize(textTitleBonusFirst, AllLanguages::playBonusTitle);
  Localize(textContentBonusFirst, AllLanguages::playBonusContent, FontKind::Body);
  Localize(textButtonBonusFirst, AllLanguages::playBonusButton);
  Localize(textNoteGetFree, AllLanguages::menuGetFree, FontKind::Body);
  Localize(textButRate, AllLanguages::menuRate);
  Localize(textBestLabel, AllLanguages::playHighScore);
  AlignOnScreen(textBestLabel, vg::HAlign::Right);
  ApplyFont(textNeedKeys);
  ApplyFont(textGuide);
  for (vg::ui::Text* t : textsTitleFont) ApplyFont(t);
}

}  // namespace velgrim
