// The race's rules that need no room service: the roster text both ways, names as a peer may
// send them, the win milestones, the opponent panel's one verdict with its counters, rewards
// and saves, and the result dialog's bookkeeping.
#include <gtest/gtest.h>

#include "engine/ui/text.h"
#include "online_fixture.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/page_main_game.h"
#include "game/online/message_result_online.h"
#include "game/online/network_magnager.h"
#include "game/online/online_scene.h"
#include "game/online/run_effect_view_enemy.h"
#include "game/state/profile.h"

namespace velgrim {
namespace {

TEST(OnlineRoster, TheRosterTextJoinsWithTheSeparatorAndSplitsKeepingEmptyNames) {
  struct Case {
    StringList names;
    std::string text;
  };
  const Case cases[] = {
      {{"A", "B"}, "A;B"},
      {{"", ""}, ";"},  // two players without names
      {{"A"}, "A"},
      {{""}, ""},
      {{"A", "", "B"}, "A;;B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetworkMagnager::ImportDataArray(c.names, ";"), c.text);
    EXPECT_EQ(NetworkMagnager::ExportDataArray(c.text, ";"), c.names) << c.text;
  }
  // Any of the characters splits; a name with a separator falls apart, which is why names
  // are stored without one.
  EXPECT_EQ(NetworkMagnager::ExportDataArray("a,b;c", ";,"), StringList({"a", "b", "c"}));
  EXPECT_EQ(NetworkMagnager::ExportDataArray(NetworkMagnager::ImportDataArray({"x;y", "z"}, ";"), ";"),
            StringList({"x", "y", "z"}));
}

TEST(OnlineRoster, ANameFromAPeerIsCleanedAndCutOnACharacterBoundary) {
  struct Case {
    std::string in, out;
  };
  const std::string e = "\xc3\xa9";  // é, two bytes
  const Case cases[] = {
      {"Bob", "Bob"},
      {"Bo;b", "Bob"},
      {"B\no\tb\x7f", "Bob"},
      {"\xff\xfe" "Bob\xc3", "Bob"},  // stray and cut-off bytes are no characters
      {std::string(30, 'x'), std::string(24, 'x')},
      {std::string(23, 'x') + e, std::string(23, 'x')},  // é would end past 24 bytes
      {std::string(22, 'x') + e + "y", std::string(22, 'x') + e},
      {"\xe3\x83\x97\xe3\x83\xac\xe3\x82\xa4", "\xe3\x83\x97\xe3\x83\xac\xe3\x82\xa4"},  // プレイ
  };
  for (const Case& c : cases) EXPECT_EQ(NetworkMagnager::CleanName(c.in), c.out) << c.in;
}

TEST(OnlineMilestones, AWinPaysTheMilestoneItReachesWithTheLowerOnesNotYetPaid) {
  struct Case {
    int totalWinAfter, bonusWinBefore;
    int coins, number, bonusWinAfter;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0},     {2, 0, 0, 0, 0},        {3, 0, 1000, 3, 1},   {9, 0, 1000, 3, 1},
      {4, 1, 0, 0, 1},     {10, 1, 5000, 10, 2},   {10, 0, 6000, 10, 2}, {29, 2, 0, 0, 2},
      {11, 3, 0, 0, 3},    {30, 2, 10000, 30, 3},  {30, 1, 15000, 30, 3}, {30, 0, 16000, 30, 3},
      {100, 3, 0, 0, 3},
  };
  for (const Case& c : cases) {
    const WinMilestone m = MilestoneForWin(c.totalWinAfter, c.bonusWinBefore);
    EXPECT_EQ(m.coins, c.coins) << c.totalWinAfter << " wins, milestone " << c.bonusWinBefore;
    EXPECT_EQ(m.number, c.number) << c.totalWinAfter << " wins, milestone " << c.bonusWinBefore;
    EXPECT_EQ(m.bonusWinAfter, c.bonusWinAfter) << c.totalWinAfter << " wins, milestone " << c.bonusWinBefore;
  }
}

class OnlineVerdictTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    AddPhysics(*world);  // the result stage's hero has a body
    page = BuildMainPage(*world);
    BuildOnlineRace(*world, *page, page->gameObject());
    world->Step(0);
    panel = RunEffectViewEnemy::Current();
    ASSERT_NE(panel, nullptr);
    // A race's run: the start animation over, the run playing with the race's panel.
    Modules::startViewOnline = true;
    panel->ResetView();
    page->ClickPlayGame(false);
    RunSeconds(1.6f);
    ASSERT_EQ(Modules::statusGame, StatusGame::play);
  }
  std::string Verdict() const { return panel->textMessage->text(); }

  PageMainGame* page = nullptr;
  RunEffectViewEnemy* panel = nullptr;
};

TEST_F(OnlineVerdictTest, OnlyTheFirstVerdictOfARaceCounts) {
  panel->StartView(true);
  panel->StartView(false);
  panel->StartView(true);
  EXPECT_EQ(Verdict(), "YOU\nWIN");
  EXPECT_EQ(Modules::winNow, 1);
  EXPECT_EQ(Modules::loseNow, 0);
  EXPECT_EQ(Modules::totalWin, 1);
  EXPECT_TRUE(panel->showing());

  // The next race's panel takes a verdict again; a loss leaves the win count alone.
  panel->ResetView();
  EXPECT_EQ(Verdict(), "");
  panel->StartView(false);
  EXPECT_EQ(Verdict(), "YOU\nLOSE");
  EXPECT_EQ(Modules::loseNow, 1);
  EXPECT_EQ(Modules::totalWin, 1);
  EXPECT_EQ(Modules::bonusWin, 0);
}

TEST_F(OnlineVerdictTest, TheMilestoneWinIsSavedAndPaidThroughTheBannerWhenTheVerdictEnds) {
  Modules::totalWin = 29;
  Modules::bonusWin = 0;
  Modules::bonusFirst = 1;
  SaveProfile(Modules::totalWin);
  const int coins = Modules::totalCoin;
  panel->StartView(true);
  EXPECT_EQ(panel->bonusCoins, 16000);
  EXPECT_EQ(panel->stringTitle, "WIN 30 TIMES");
  EXPECT_EQ(Modules::totalCoin, coins);  // paid with the banner, not before

  // Saved at once: the next start has the 30 wins and the top milestone.
  Restart();
  EXPECT_EQ(Modules::totalWin, 30);
  EXPECT_EQ(Modules::bonusWin, 3);
  EXPECT_EQ(Modules::bonusFirst, 1);
}

TEST_F(OnlineVerdictTest, TheEndOfTheVerdictShowsTheResultAndPaysItsCoins) {
  Modules::totalWin = 2;
  panel->StartView(true);
  const int coins = Modules::totalCoin;
  RunSeconds(3);  // the verdict's animation
  EXPECT_FALSE(panel->showing());
  EXPECT_FALSE(Modules::startViewOnline);
  EXPECT_EQ(Modules::totalCoin, coins + 1000);
  EXPECT_TRUE(IsShown("RaceResult"));
  EXPECT_TRUE(Shown(Modules::parentResultOnline));
  EXPECT_FALSE(Shown(page->containUIPlay));
  EXPECT_TRUE(Shown(Modules::panelTextEffectWinLose));  // the banner outlives the run's interface
}

TEST_F(OnlineVerdictTest, AtAHundredWinsAWinCountsOnlyInTheRaceCounter) {
  Modules::totalWin = RunEffectViewEnemy::kMostWinsCounted;
  Modules::bonusWin = 3;
  panel->StartView(true);
  EXPECT_EQ(Verdict(), "YOU\nWIN");
  EXPECT_EQ(Modules::winNow, 1);
  EXPECT_EQ(Modules::totalWin, 100);
  EXPECT_EQ(panel->bonusCoins, 0);
  EXPECT_TRUE(panel->stringTitle.empty());
}

TEST_F(OnlineVerdictTest, TheResultButtonSettlesTheRunAndAHigherScoreOnlyThen) {
  Modules::totalScore = 500;
  SaveProfile(Modules::totalScore);
  Modules::scorePlayer = 800;
  Modules::coinPlayer = 40;
  const int coins = Modules::totalCoin;
  panel->StartView(false);
  RunSeconds(3);
  ASSERT_TRUE(IsShown("RaceResult"));
  EXPECT_EQ(Modules::totalScore, 500);

  ScreenStack::Current()->Find<MessageResultOnline>("RaceResult")->ButtonOkayClick();
  EXPECT_EQ(Modules::totalScore, 800);
  EXPECT_EQ(Modules::totalCoin, coins + 40);
  EXPECT_FALSE(IsShown("RaceResult"));
  EXPECT_FALSE(Shown(Modules::parentResultOnline));  // the main page's reset
  EXPECT_EQ(Modules::statusGame, StatusGame::menu);
  Restart();
  EXPECT_EQ(Modules::totalScore, 800);
  EXPECT_EQ(Modules::totalCoin, coins + 40);
}

}  // namespace
}  // namespace velgrim
