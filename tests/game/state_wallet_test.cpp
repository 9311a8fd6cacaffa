// The wallet: a spend beyond the balance changes and saves nothing, grants stop at the caps
// and never overflow, and every change reaches the store and the scene at once.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/core/world.h"
#include "game/core/game_events.h"
#include "game/state/profile.h"
#include "game/state/wallet.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

// Runs Wallet's Grant and Spend and compares three views of each change: the static Modules
// totals, the text in the store, and the BalanceChanged events gathered by a listener component.
// SetUp loads the record first, then makes the world current and adds the listener last, so a test
// begins with nothing heard from loading. The totals are static, so cases that need a known start
// set them back themselves.
struct BalancesHeard : vg::Component {
  std::vector<events::BalanceChanged> heard;
  void Awake() override {
    Listen<events::BalanceChanged>([this](const events::BalanceChanged& e) { heard.push_back(e); });
  }
};

class WalletTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    RunStartupLoad();
    world.MakeCurrent();
    ears = world.CreateObject("Interface")->AddComponent<BalancesHeard>();
  }
  // Reads the store and not Modules, so a total that changed without being saved shows up as a
  // difference.
  std::string Stored(const char* key) { return SaveLoadData::LoadData(key, true); }

  vg::World world;
  BalancesHeard* ears = nullptr;
};

TEST_F(WalletTest, ASpendBeyondTheBalanceChangesNothingAndSavesNothing) {
  ASSERT_TRUE(Wallet::Grant(Balance::keys, 3));
  // What the store holds differs from the record from here on, so a save would show.
  SaveLoadData::SaveData("SaveKey", "7", true);
  // Drops the event of the opening grant; otherwise the emptiness check would fail and the later
  // spend would not be at index 0.
  ears->heard.clear();
  EXPECT_FALSE(Wallet::Spend(Balance::keys, 4));
  EXPECT_EQ(Modules::totalKey, 3);
  EXPECT_EQ(Stored("SaveKey"), "7") << "nothing saved";
  EXPECT_TRUE(ears->heard.empty()) << "nothing told";
  // A spend of -2 that went through would raise the balance. These refusals must be silent too,
  // since the count of one event below would include them.
  for (int nothing : {0, -2}) EXPECT_FALSE(Wallet::Spend(Balance::keys, nothing));

  // Spending exactly what is there is allowed: 3 of 3 leaves 0.
  EXPECT_TRUE(Wallet::Spend(Balance::keys, 3));
  EXPECT_EQ(Modules::totalKey, 0);
  EXPECT_EQ(Stored("SaveKey"), "0");
  ASSERT_EQ(ears->heard.size(), 1u);
  EXPECT_EQ(ears->heard[0].balance, Balance::keys);
  // The event carries the balance after the change and the signed difference, here 0 and -3.
  EXPECT_EQ(ears->heard[0].amount, 0);
  EXPECT_EQ(ears->heard[0].change, -3);
}

TEST_F(WalletTest, GrantsStopAtTheCapsAndSumsNeverOverflow) {
  struct Case {
    Balance balance;
    int start, grant;
    bool grew;
    int after;
  };
  // A grant cut short by a cap still counts as growth: 9998 + 5 stops at 9999 and returns true,
  // while 10 + 1 at a cap of 10 adds nothing and returns false. INT_MAX - 10 + 100 does not fit an
  // int, so the limit must be applied without forming that sum.
  const Case cases[] = {
      {Balance::hoverboards, 9998, 5, true, 9999},
      {Balance::headStarts, 10, 1, false, 10},
      {Balance::scoreBoosters, 6, 3, true, 7},
      {Balance::coins, INT_MAX - 10, 100, true, INT_MAX},  // a run's coins on a full purse
      {Balance::keys, INT_MAX, 1, false, INT_MAX},
      {Balance::mysteryBoxes, 2, 1, true, 3},
      {Balance::coins, 5, 0, false, 5},
      {Balance::coins, 5, -5, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(BalanceName(c.balance)) + " " + std::to_string(c.start) + " + " + std::to_string(c.grant));
    Modules::totalCoin = Modules::totalKey = 0;
    Modules::totalSkis = Modules::totalHeadStart = Modules::totalScoreBooster = Modules::mysteryBoxesToOpen = 0;
    // The start is reached through Grant and so is saved as well; in rows where the second grant
    // adds nothing, this is the amount expected after the restart.
    Wallet::Grant(c.balance, c.start);
    EXPECT_EQ(Wallet::Grant(c.balance, c.grant), c.grew);
    EXPECT_EQ(Wallet::Amount(c.balance), c.after);
    Restart();
    EXPECT_EQ(Wallet::Amount(c.balance), c.after) << "on disk at once";
  }
}

TEST_F(WalletTest, SavesInAScopeGoOutTogetherWhenItCloses) {
  {
    // The inner braces set the lifetime of the scope: its destructor runs at the closing one,
    // before the final checks.
    ProfileSaveScope save;
    Wallet::Grant(Balance::coins, 40);
    Modules::totalScore = 900;
    SaveProfile(Modules::totalScore);
    EXPECT_EQ(Stored("SaveCoin"), "") << "held back";
    EXPECT_EQ(ears->heard.size(), 1u) << "the change is told at once";
    Wallet::Grant(Balance::coins, 2);
  }
  // 40 + 2: what goes out is the total at closing time, not the 40 that stood when SaveProfile was
  // called.
  EXPECT_EQ(Stored("SaveCoin"), "42");
  EXPECT_EQ(Stored("SaveScore"), "900");
}

}  // namespace
}  // namespace velgrim
