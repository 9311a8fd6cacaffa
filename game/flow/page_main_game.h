#pragma once
// PageMainGame: the main page (the menu between runs) and the run's cycle. It sits on the main
// camera; it resets the page before each run, starts a run on a tap, plays the start
// animation, hands touches to the swipe recogniser during the run, opens the pause dialog on
// the back key and the other pages from its menu.
//
//   menu --tap, play animation--> start --start animation--> play --crash/fall--> over
//   over --continue--> play;  over --game over--> after-run page --Home/Play--> menu (reset)
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/input/input.h"

namespace vg::ui {
class Text;
class Button;
}  // namespace vg::ui

namespace velgrim {

class PageMainGame : public vg::Component {
 public:
  // ---- Scene settings (the builder sets them) --------------------------------------------
  vg::Object* containMainGame = nullptr;
  vg::Object* containHeroConstruct = nullptr;
  vg::Object* containAchievement = nullptr;
  vg::Object* containShopItem = nullptr;
  vg::Object* containHighScore = nullptr;
  vg::Object* containOpenBox = nullptr;
  vg::Object* containUIMenu = nullptr;
  vg::Object* containUIPlay = nullptr;
  vg::ui::Text* textTotalSkis = nullptr;
  vg::ui::Text* textTotalKeys = nullptr;
  vg::ui::Text* textTotalCoins = nullptr;
  vg::ui::Text* textBestScore = nullptr;
  vg::ui::Text* textBestLabel = nullptr;
  vg::ui::Text* textSkis = nullptr;
  vg::ui::Text* textKey = nullptr;
  vg::Object* parentSkis = nullptr;
  vg::Object* parentKey = nullptr;
  vg::Object* textCoinPlay = nullptr;
  vg::Object* textScorePlay = nullptr;
  vg::Object* textXPointPlay = nullptr;
  vg::Object* textHighScore = nullptr;
  vg::ui::Text* textNeedKeys = nullptr;
  vg::ui::Text* textTotalKeySave = nullptr;
  // Panels and dialogs (null where the scene has none).
  vg::Object* containMesItems = nullptr;
  vg::Object* containButtonBuy = nullptr;
  vg::Object* containEffectAddPoint = nullptr;
  std::string panelShowBuyItems;  // template of a consumable button
  vg::Object* panelHighScoreNow = nullptr;
  vg::Object* panelViewEnemy = nullptr;
  vg::Object* panelGameGuide = nullptr;
  vg::Object* panelMissions = nullptr;
  vg::Object* panelChallenge = nullptr;
  vg::Object* panelBonus = nullptr;
  vg::Object* panelCrackGlass = nullptr;
  vg::Object* panelFakeCity = nullptr;
  vg::Object* panelBGEffectBonus = nullptr;
  vg::Object* panelTextEffectBonus = nullptr;
  vg::Object* panelTextEffectWinLose = nullptr;
  vg::Object* parentResultOnline = nullptr;
  vg::Object* mesSaveMeBox = nullptr;
  vg::Object* mesPauseGame = nullptr;
  vg::Object* mesCountTime = nullptr;
  vg::Object* mesNotEnoughKey = nullptr;
  vg::Object* mesSetting = nullptr;
  vg::Object* getSkisBox = nullptr;
  vg::Object* getKeysBox = nullptr;
  vg::Object* missionsBox = nullptr;
  vg::Object* challengeBox = nullptr;
  vg::Object* listLanguageBox = nullptr;
  vg::Object* rateBox = nullptr;
  vg::Object* shareFBBox = nullptr;
  vg::Object* inviteFBBox = nullptr;
  vg::Object* networkBox = nullptr;
  vg::Object* roomBox = nullptr;
  vg::Object* bonusFirstBox = nullptr;
  vg::Object* findOpponentsBox = nullptr;
  vg::Object* resultOnlineBox = nullptr;
  vg::Object* parSpeedFly = nullptr;
  vg::Object* parReborn = nullptr;
  vg::Object* parSkisCollider = nullptr;
  vg::Object* butShareVideo = nullptr;
  vg::ui::Button* buttonPause = nullptr;
  vg::Object* createEnemyLeft = nullptr;  // the chaser of this run
  vg::Object* carPolice = nullptr;
  vg::Vec3 pointStartEnemyLeft{};
  vg::Vec3 pointPoliceCar{};
  vg::Object* parentCam = nullptr;
  float minSwipeDistX = 50, minSwipeDistY = 50;
  float originSwipeDistX = 50, originSwipeDistY = 50;
  // Localized labels.
  vg::ui::Text* textTapToPlay = nullptr;
  vg::ui::Text* textButMission = nullptr;
  vg::ui::Text* textButChallenge = nullptr;
  vg::ui::Text* textButUpVideo = nullptr;
  vg::ui::Text* textButTopRun = nullptr;
  vg::ui::Text* textButHero = nullptr;
  vg::ui::Text* textButShop = nullptr;
  vg::ui::Text* textButOnline = nullptr;
  vg::ui::Text* textButApply = nullptr;
  vg::ui::Text* textButCancel = nullptr;
  vg::ui::Text* textFindOpponents = nullptr;
  vg::ui::Text* textTitleBonusFirst = nullptr;
  vg::ui::Text* textContentBonusFirst = nullptr;
  vg::ui::Text* textButtonBonusFirst = nullptr;
  vg::ui::Text* textNoteGetFree = nullptr;
  vg::ui::Text* textGuide = nullptr;
  vg::ui::Text* textButRate = nullptr;
  std::vector<vg::ui::Text*> textsTitleFont;  // other labels that only take the title font

  // The page component of the main camera (null when no main page exists).
  static PageMainGame* Main();

  // ---- Entry points ------------------------------------------------------------------------
  void ResetGame();
  void ClickPlayGame(bool playAudio);
  void StartMainGame();  // end of the play animation: the start animation begins
  void ShowMissionsChallenge();
  void ReCreateButtonItemBuys();
  void ButtonStopRecord();
  bool CheckNoMessageShow() const;
  void UpdateKeys();
  void UpdateNeedKeys(int total);
  void ChangeAllLanguage();
  // The swipe guide of the first run at a step (its text, where its arrow points).
  void ShowGuideStep(int step);
  // The guide goes after `seconds` (the hero's RemoveGuide).
  void RemoveGuideLater(float seconds);
  // Menu buttons.
  void ButtonRankingClick();
  void ButtonRateClick();
  void ButtonPauseClick();
  // Touch area of the run.
  void InputButtonDown(vg::Vec2 screen);
  void InputButtonStay(vg::Vec2 screen);
  void InputButtonUp(vg::Vec2 screen);
  // The back key (Escape, Android Back). True when it was used.
  bool HandleBackKey();

  // ---- State read by tests ---------------------------------------------------------------
  bool startAnimationRunning() const { return mesAniStart_; }
  float timeAniStart() const { return timeAniStart_; }
  int rivalRetries() const { return runtime_; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void CreateCharacters();
  void CreateButtonItemBuys();
  void CreateOneButtonItemBuy(const std::string& code, int count, float height);
  void CheckTapNow();
  void ShowRateIfIdle();
  void RewardEffect();
  void EndStartAnimation();
  void CheckAvatarEnemy();
  void ShowRivalPanel();
  void RegisterInRecord();
  void OpenPageFromMenu(vg::Object* container);

  int oldValueSkis_ = 0;
  int oldValueKeys_ = 0;
  int maxTime_ = 5;
  int runtime_ = 0;
  bool mesAniStart_ = false;
  float timeAniStart_ = 1;
  float runTimeAniStart_ = 0;
  vg::Vec3 pointHeroTarget_{};
  vg::Vec3 pointEnemyLeftTarget_{};
  bool rivalCheckPending_ = false;
  bool playStarted_ = false;  // the play animation runs
  int runSerial_ = 0;         // bumped by each reset, so timed calls of an old run drop out
  vg::ListenerId backListener_ = 0;
  vg::Input* input_ = nullptr;
  std::shared_ptr<std::vector<std::shared_ptr<const class AvatarTexture>>> rivalAvatars_;
};

}  // namespace velgrim
