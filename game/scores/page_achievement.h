#pragma once
// "Leaderboards" (PageAchievement): the page after a run and behind the menu's top-run button.
// Keys and coins owned, the run's score and coins counting up (or the best and the total when
// opened from the menu), the chosen hero on its podium, the double-coins button (a rewarded
// video pays the run's coins once more), and three boards on tabs: friends (the social
// network), the player's country and the online race (the score server). It posts the best
// score first and fetches the two server boards once the server has accepted it.
//
// A board that never came, or came back empty or broken, leaves its tab showing the loading
// indicator; lists of an earlier visit stay until a new reply replaces them.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/routine.h"
#include "game/scores/avatar_picture.h"
#include "game/scores/friends_scores.h"
#include "game/scores/score_service_client.h"
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Button;
class Image;
class ScrollList;
class Text;
}  // namespace vg::ui

namespace velgrim {

struct ScreenPlace;
class EffectUpScore;
class HeroStage;
class TextLoading;

class PageAchievement : public Screen {
 public:
  PageAchievement() : Screen(Kind::page) {}
  ~PageAchievement() override;

  enum class Tab { friends, country, multiplayer };

  // One board's tab: its container, the list now shown (null until one was built), the
  // loading indicator, the player's own line and what the list was built from.
  struct BoardTab {
    vg::Object* container = nullptr;
    vg::ui::ScrollList* list = nullptr;
    vg::Object* loading = nullptr;
    TextLoading* loadingText = nullptr;
    vg::Object* ownRow = nullptr;
    vg::ui::Button* tabButton = nullptr;
    vg::ui::Text* tabLabel = nullptr;
    Board shown;   // the rows of the list shown
    int ownIndex = -1;      // the player's row in it
    int replies = 0;        // board replies taken in since the program started
    std::shared_ptr<bool> listAlive;  // false once the list shown is replaced
  };

  // ---- Widgets (the layout function sets them) ----------------------------------------------
  vg::Object* container = nullptr;  // the page's container
  vg::ui::Text* textKey = nullptr;
  vg::ui::Text* textCoin = nullptr;
  vg::ui::Text* textHighScore = nullptr;
  vg::ui::Text* textHighCoin = nullptr;
  EffectUpScore* countScore = nullptr;
  EffectUpScore* countCoin = nullptr;
  vg::ui::Button* doubleCoin = nullptr;
  vg::ui::Image* doubleCoinImage = nullptr;
  vg::ui::Text* textDoubleCoin = nullptr;
  vg::ui::Image* doubleCoinIcon = nullptr;
  vg::Object* panelFBLogin = nullptr;
  vg::ui::Text* textLoginFB = nullptr;
  vg::ui::Text* textNoteBonus = nullptr;
  vg::ui::Text* textScore = nullptr;
  vg::ui::Text* textPlay = nullptr;
  vg::ui::Text* textHome = nullptr;
  vg::ui::Text* textShop = nullptr;
  vg::Object* buttonShop = nullptr;
  HeroStage* stage = nullptr;
  BoardTab friends, country, multiplayer;

  vg::Color colorBlinkCoinA = vg::Color::White();
  vg::Color colorBlinkCoinB{0.22f, 0.78f, 0.32f, 1};
  vg::Color colorBlinkTextA{0.06f, 0.08f, 0.14f, 1};
  vg::Color colorBlinkTextB = vg::Color::White();

  ScoreServiceClient scores;

  // ---- Entry points --------------------------------------------------------------------------
  void CallStart();
  void ChangeAllLanguage();
  void ButtonTopFacebookClick() { ShowTab(Tab::friends); }
  void ButtonTopCountryClick() { ShowTab(Tab::country); }
  void ButtonTopMultiplayerClick() { ShowTab(Tab::multiplayer); }
  void ButtonLoginFacebook();
  void ButtonPlayClick();
  void ButtonGoHomeClick();
  void ButtonShopClick();
  // The double-coins button: a rewarded video, then CallReward with whether it was watched.
  void DoubleCoins();
  void CallReward(bool obj);
  void BlinkDoubleCoin();

  // ---- State read by the dump and tests --------------------------------------------------------
  Tab tabShown() const { return tab_; }
  bool doubleCoinArmed() const { return doubleArmed_; }
  int coinsPaidByVideo() const { return paidByVideo_; }  // in this visit
  const BoardTab& board(Tab t) const;

  void OnOpen() override { CallStart(); }
  bool OnBack() override {
    ButtonGoHomeClick();
    return true;
  }
  void OnDisable() override;

 private:
  BoardTab& boardOf(Tab t);
  void ShowTab(Tab t);
  void ShowLoading(BoardTab& b, bool on);
  void DropList(BoardTab& b);
  vg::Routine TakeBoardInItsFrame(BoardTab& b, std::optional<Board> reply, bool noBoardShowsLoading, uint64_t visit);
  void TakeBoard(BoardTab& b, const std::optional<Board>& reply, bool noBoardShowsLoading);
  void ShowOwnRow(BoardTab& b);
  void FetchBoards();
  void StartFriends();
  void TakeFriends(const std::optional<Board>& reply);
  void SetDoubleCoinLook(bool blinkB);
  void LeavePage(bool play);

  Tab tab_ = Tab::country;
  bool doubleArmed_ = false;
  bool videoPending_ = false;
  bool blinkB_ = false;
  int paidByVideo_ = 0;
  uint64_t visit_ = 0;  // bumped by each opening: replies of an earlier visit are dropped
  int64_t lastBuildFrame_ = -1;
  FriendsScores friendsScores_;
  std::shared_ptr<AvatarList> friendsPictures_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

Screen* BuildLeaderboards(const ScreenPlace& place);

}  // namespace velgrim
