// The goals' rules in a run: the reward paid through the wallet and shown, the run's goal
// fields drawn from the active texts, and the run panels' progress.
#include <gtest/gtest.h>

#include <set>

#include "game/goals/goal_rules.h"
#include "game/state/wallet.h"
#include "goals_fixture.h"

namespace velgrim {
namespace {

class GoalRulesTest : public GoalsTest {
 protected:
  void SetUp() override {
    GoalsTest::SetUp();
    StartGame("http://127.0.0.1:1/");  // no server: nothing is offered
  }
  // The reward panel's amount line (its second child holds picture, amount, title).
  std::string BonusAmount() const { return TextOfObject(Modules::panelBonus->GetChild(1)->GetChild(1)); }
};

TEST_F(GoalRulesTest, CoinRewardsAreAtLeastAHundredAndRoundToTheEvenHundred) {
  const std::pair<int, int> cases[] = {{0, 100},   {50, 100},   {100, 100},  {149, 100},
                                       {150, 200}, {250, 200},  {251, 300},  {350, 400},
                                       {1049, 1000}, {999999999, 1000000000}};
  for (auto [amount, paid] : cases) EXPECT_EQ(CoinReward(amount), paid) << amount;
}

TEST_F(GoalRulesTest, ARewardIsPaidThroughTheWalletUpToItsCapAndShown) {
  struct Case {
    int kind, amount, before, paid, after;
    int* balance;
  };
  const Case cases[] = {
      {0, 250, 40, 200, 240, &Modules::totalCoin},
      {1, 3, 2, 3, 5, &Modules::totalKey},
      {2, 2, 9998, 2, 9999, &Modules::totalSkis},
      {3, 4, 9, 4, 10, &Modules::totalHeadStart},
      {4, 3, 6, 3, 7, &Modules::totalScoreBooster},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    *c.balance = c.before;
    const int headStarts = Modules::totalHeadStart;
    EXPECT_EQ(Modules::BonusMissionsChallenge(c.kind, "", c.amount), c.paid);
    EXPECT_EQ(*c.balance, c.after);
    if (c.kind == 4) {
      EXPECT_EQ(Modules::totalHeadStart, headStarts) << "boosters leave head starts alone";
    }
    EXPECT_TRUE(Modules::panelBonus->activeSelf());
    EXPECT_EQ(BonusAmount(), "x" + std::to_string(c.paid));
    EXPECT_FALSE(Modules::panelBonus->GetChild(1)->GetChild(2)->activeSelf()) << "no title line";
  }
  Restart();  // what the wallet saved
  EXPECT_EQ(Modules::totalCoin, 240);
  EXPECT_EQ(Modules::totalScoreBooster, 7);
}

TEST_F(GoalRulesTest, NoSuchRewardPaysNothing) {
  const int coins = Modules::totalCoin, keys = Modules::totalKey;
  EXPECT_EQ(Modules::BonusMissionsChallenge(5, "", 10), 0);
  EXPECT_EQ(Modules::BonusMissionsChallenge(-1, "", 10), 0);
  EXPECT_EQ(Modules::totalCoin, coins);
  EXPECT_EQ(Modules::totalKey, keys);
}

TEST_F(GoalRulesTest, TheChallengeRewardIsDrawnAgainForEveryRun) {
  Modules::dataChallengeUse = "C;D;RUN;0;5,5";
  for (int run = 0; run < 20; ++run) {
    Modules::ResetChallenge();
    EXPECT_EQ(Modules::totalBonusChallenge, 5);
  }
  Modules::dataChallengeUse = "C;D;RUN;0;5,10";
  std::set<int> drawn;
  for (int run = 0; run < 300; ++run) {
    Modules::listTextColect = {"R", "U"};  // a crash after two of three letters
    Modules::ResetChallenge();
    EXPECT_TRUE(Modules::listTextColect.empty());
    drawn.insert(Modules::totalBonusChallenge);
  }
  EXPECT_EQ(drawn, (std::set<int>{5, 6, 7, 8, 9}));
}

TEST_F(GoalRulesTest, TheRunStartsItsGoalsFromNothing) {
  Modules::dataMissionsUse = "M;D;1;10;2;1";
  Modules::ResetMissions();
  Modules::runItemMissions = 9;  // nine of ten before a crash
  Publish(events::RunReset{});
  EXPECT_EQ(Modules::runItemMissions, 0);
  EXPECT_EQ(Modules::totalItemMissions, 10);
  EXPECT_EQ(goals->state(Goal::missions).lastRun, 9) << "what the dialog shows of the last run";

  // A saved text the game cannot count leaves no goal active (the entry stays as saved).
  Modules::dataMissionsUse = "M;D;7;10;2;1";
  Modules::ResetMissions();
  EXPECT_EQ(Modules::dataMissionsUse, "");
}

TEST_F(GoalRulesTest, TheRunPanelsShowTheCountAndTheLettersCollected) {
  Modules::dataMissionsUse = "M;D;1;10;2;1";
  Modules::dataChallengeUse = "C;D;BOOK;0;5,5";
  Modules::ResetMissions();
  Modules::ResetChallenge();
  Modules::gameGuide = "NO";
  for (int i = 0; i < 3; ++i) Publish(events::ItemCollected{TypeItems::missions, {}});
  EXPECT_TRUE(Modules::panelMissions->activeSelf());
  EXPECT_EQ(TextOfObject(Modules::panelMissions->FindChildByName(kMissionText)), "3/10");

  Publish(events::ItemCollected{TypeItems::challenge, {}, "B", 0});
  Publish(events::ItemCollected{TypeItems::challenge, {}, "O", 1});
  ASSERT_TRUE(Modules::panelChallenge->activeSelf());
  vg::Object* content = Modules::panelChallenge->FindChildByName(kChallengeContent);
  std::string word;
  int yellow = 0;
  for (vg::Object* tile : content->children()) {
    if (!tile->activeSelf()) continue;
    vg::ui::Text* letter = TextOf(tile->FindChildByName(kChallengeLetter));
    word += letter->text();
    if (letter->color == vg::Color{1, 0.92f, 0.016f, 1}) ++yellow;
  }
  EXPECT_EQ(word, "BOOK");
  EXPECT_EQ(yellow, 2);
  // The word's second O is needed in its turn: an O token started for place 1 no longer counts.
  Publish(events::ItemCollected{TypeItems::challenge, {}, "O", 1});
  EXPECT_EQ(Modules::listTextColect.size(), 2u);
  Publish(events::ItemCollected{TypeItems::challenge, {}, "O", 2});
  Publish(events::ItemCollected{TypeItems::challenge, {}, "K", 3});
  EXPECT_EQ(Modules::dataChallengeUse, "");
  EXPECT_EQ(Modules::dataChallengeOld, "C;D;BOOK;0;5,5");
  EXPECT_EQ(goals->RewardsPaid().back(), (std::pair<int, int>{0, 100}));
  EXPECT_FALSE(Modules::panelChallenge->activeSelf());
}

}  // namespace
}  // namespace velgrim
