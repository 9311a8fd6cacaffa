#pragma once
// PageMainGame: the main page (the menu between runs) and the run's cycle. It sits on the main
// camera; it resets the page before each run, starts a run on a tap, plays the start
// animation, hands touches to the swipe recogniser during the run and shows the run's
// interface (coins, score, multiplier, the guide, the consumable buttons, the rival panel).
//
//   menu --tap, play animation--> start --start animation--> play --crash/fall--> over
//   over --continue--> play;  over --game over--> after-run page --Home/Play--> menu (reset)
//
// It knows no other page or dialog: they are on the scene's ScreenStack by name, opened by
// the run's rules, by themselves or by the menu's buttons (one per screen that asks for one,
// game/ui/screens/screen_catalog.h). The back key reaches the page only when nothing is open
// over it: the pause dialog during a run, the settings on the menu.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "game/ui/all_languages.h"

namespace vg::ui {
class Text;
class Button;
}  // namespace vg::ui

namespace velgrim {

class SwipeRecognizer;

class PageMainGame : public vg::Component {
 public:
  // ---- Scene settings (the builder sets them) --------------------------------------------
  vg::Object* containMainGame = nullptr;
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
  // The run's panels (null where the scene has none).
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
  vg::Object* parSpeedFly = nullptr;
  vg::Object* parReborn = nullptr;
  vg::Object* parSkisCollider = nullptr;
  vg::ui::Button* buttonPause = nullptr;
  vg::Object* createEnemyLeft = nullptr;  // the chaser of this run
  vg::Vec3 pointStartEnemyLeft{};
  vg::Object* parentCam = nullptr;
  SwipeRecognizer* swipe = nullptr;  // the run's touches go to it
  // Localized labels.
  vg::ui::Text* textTapToPlay = nullptr;
  vg::ui::Text* textGuide = nullptr;
  struct MenuLabel {
    vg::ui::Text* text;
    const LangText* entry;
  };
  std::vector<MenuLabel> menuLabels;          // the menu buttons' labels
  std::vector<vg::ui::Text*> textsTitleFont;  // other labels that only take the title font

  // The page component of the main camera (null when no main page exists).
  static PageMainGame* Main();

  // ---- Entry points ------------------------------------------------------------------------
  void ResetGame();
  void ClickPlayGame(bool playAudio);
  void StartMainGame();  // end of the play animation: the start animation begins
  void ReCreateButtonItemBuys();
  void ChangeAllLanguage();
  // The swipe guide of the first run at a step (its text, where its arrow points).
  void ShowGuideStep(int step);
  // The pause button.
  void ButtonPauseClick();
  // Touch area of the run.
  void InputButtonDown(vg::Vec2 screen);
  void InputButtonStay(vg::Vec2 screen);
  void InputButtonUp(vg::Vec2 screen);
  // The back key (Escape, Android Back) when nothing is open over the page. True when used.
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
  void ListenToTheRun();
  void CreateCharacters();
  void CreateButtonItemBuys();
  void CreateOneButtonItemBuy(const std::string& code, int count, float height);
  void CheckTapNow();
  void RewardEffect();
  void EndStartAnimation();
  void CheckAvatarEnemy();
  void ShowRivalPanel();
  void RegisterInRecord();

  int oldValueSkis_ = 0;
  int oldValueKeys_ = 0;
  int maxTime_ = 5;
  int runtime_ = 0;
  bool mesAniStart_ = false;
  float timeAniStart_ = 1;
  float runTimeAniStart_ = 0;
  vg::Vec3 pointHeroTarget_{};
  vg::Vec3 pointEnemyLeftTarget_{};
  bool playStarted_ = false;  // the play animation runs
  int runSerial_ = 0;         // bumped by each reset, so timed calls of an old run drop out
  vg::ListenerId backListener_ = 0;
  vg::Input* input_ = nullptr;
  std::shared_ptr<std::vector<std::shared_ptr<const class AvatarTexture>>> rivalAvatars_;
};

}  // namespace velgrim
