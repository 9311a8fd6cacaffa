// The economy's rules: purchases refused change and save nothing (the coin test first), caps
// hold, upgrade prices double up to the highest price, characters and boards are bought or
// selected, a mystery box pays by its table within the caps, and the free rewards pay what
// they say. What was bought is on disk before the call returns (Restart reads it back).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/random.h"
#include "game/economy/economy_rules.h"
#include "game/runner/character_data.h"
#include "game/runner/power_rules.h"
#include "game/state/modules.h"
#include "game/state/shop_tuning.h"
#include "game/state/wallet.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

// Each test starts from a loaded profile and works on the static fields of Modules, which the
// economy calls read and change. A test often writes those fields directly, makes a purchase and
// then calls Restart. A direct write that was not saved is gone after Restart, so what is read
// back afterwards is what the call under test stored.
class EconomyTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    RunStartupLoad();
  }
};

TEST_F(EconomyTest, AConsumableIsRefusedWhenShortOrAtItsCapAndTheCoinTestComesFirst) {
  struct Case {
    const char* what;
    ShopItem item;
    int coinsShort;  // coins below the price
    int stock;       // -1: the cap
    Purchase result;
  };
  // The sixth row breaks both conditions at once, a full stock and one coin missing, so its result
  // shows which test runs first. The box row uses a stock of 40 because there is no cap to fill it
  // to.
  const Case cases[] = {
      {"exactly the price", ShopItem::headStart, 0, 3, Purchase::bought},
      {"a coin short", ShopItem::headStart, 1, 3, Purchase::notEnoughCoins},
      {"ten head starts", ShopItem::headStart, 0, -1, Purchase::atCap},
      {"seven score boosters", ShopItem::scoreBooster, 0, -1, Purchase::atCap},
      {"9999 hoverboards", ShopItem::hoverboard, 0, -1, Purchase::atCap},
      {"a full stock and too few coins", ShopItem::hoverboard, 1, -1, Purchase::notEnoughCoins},
      {"a box, which has no cap", ShopItem::mysteryBox, 0, 40, Purchase::bought},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one test, so the profile left by the previous case is still there; stock and
    // coins are therefore set again from scratch below.
    Restart();
    const Balance balance = Economy::BalanceOf(c.item);
    const int price = Economy::Price(c.item);
    const int stock = c.stock < 0 ? Wallet::Cap(balance) : c.stock;
    Modules::totalCoin = price - c.coinsShort;
    // Together the two calls reach the wanted stock from either side. With 3 wanted and 1 held,
    // Grant gets 2 and Spend then gets 0; the assertion below stops the case if the starting stock
    // is not exact.
    Wallet::Grant(balance, stock - Wallet::Amount(balance));
    Wallet::Spend(balance, Wallet::Amount(balance) - stock);
    // The coins were written straight into the field. Without this save a refused case would read
    // back an older balance after Restart and fail for the wrong reason.
    SaveProfile(Modules::totalCoin);
    ASSERT_EQ(Wallet::Amount(balance), stock);

    EXPECT_EQ(Economy::Buy(c.item), c.result);
    const bool bought = c.result == Purchase::bought;
    Restart();  // what the store holds
    // The bought cases start with exactly the price, so 0 must remain. A case one coin short must
    // still hold price - 1.
    EXPECT_EQ(Modules::totalCoin, bought ? 0 : price - c.coinsShort);
    EXPECT_EQ(Wallet::Amount(balance), bought ? stock + 1 : stock);
  }
}

TEST_F(EconomyTest, UpgradePricesDoubleFromLevelToLevelUpToTheHighestPrice) {
  // The index is the level owned before the purchase. 500 doubled nine times is 256000, so level 9
  // is the first to reach the highest price; level 10 would give 512000 and is held at 256000.
  const int prices[] = {500, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 256000};
  for (int level = 0; level <= 10; ++level) EXPECT_EQ(Economy::UpgradePrice(level), prices[level]) << level;
  // 500 doubled forty times is about 550 trillion, far beyond a 32-bit int, so the limit has to
  // take effect before the doubling overflows.
  EXPECT_EQ(Economy::UpgradePrice(40), 256000) << "no overflow far past the end";

  // Level 9 to 10 takes the highest price; at 10 the next is refused, short of coins first.
  Modules::levelUpgradeCable = 9;
  Modules::totalCoin = 256000;
  EXPECT_EQ(Economy::BuyLevel(Upgrade::hoverbike), Purchase::bought);
  EXPECT_EQ(Modules::totalCoin, 0);
  // Both refusals apply here, level 10 and no coins, and the missing coins are reported.
  EXPECT_EQ(Economy::BuyLevel(Upgrade::hoverbike), Purchase::notEnoughCoins);
  // 300000 covers the price of 256000, which leaves the level cap as the reason for refusal. The
  // amount is set in memory and not saved, so reading 0 after Restart proves that the refused call
  // wrote nothing.
  Modules::totalCoin = 300000;
  EXPECT_EQ(Economy::BuyLevel(Upgrade::hoverbike), Purchase::atCap);
  EXPECT_EQ(Modules::totalCoin, 300000);
  Restart();
  EXPECT_EQ(Modules::levelUpgradeCable, 10);
  EXPECT_EQ(Modules::totalCoin, 0) << "the refused purchases saved nothing";
}

TEST_F(EconomyTest, EachUpgradeLengthensItsOwnPowerUpInTheNextRun) {
  struct Case {
    Upgrade upgrade;
    TypeItems kind;
  };
  // Pairs each upgrade with the item whose duration it must change. The names differ for the
  // multiplier, whose item is xpoint.
  const Case cases[] = {{Upgrade::jetpack, TypeItems::jetpack},  {Upgrade::sneaker, TypeItems::sneaker},
                        {Upgrade::magnet, TypeItems::magnet},    {Upgrade::multiplier, TypeItems::xpoint},
                        {Upgrade::hoverbike, TypeItems::hoverbike}, {Upgrade::hoverboard, TypeItems::hoverboard}};
  for (const Case& c : cases) {
    Restart();
    // 1500 pays for exactly two levels from level 0, 500 and then 1000. Each upgrade appears once
    // in the table, so it is still at level 0 when its turn comes.
    Modules::totalCoin = 1500;
    const vg::Vec2 before = GetTimeItemUse(c.kind);
    // Levels before the purchase, indexed by the enum value, so that the loop at the end can show
    // that the other upgrades did not move.
    int levels[kUpgradeCount];
    for (const Case& other : cases) levels[static_cast<int>(other.upgrade)] = Economy::Level(other.upgrade);
    ASSERT_EQ(Economy::BuyLevel(c.upgrade), Purchase::bought);
    ASSERT_EQ(Economy::BuyLevel(c.upgrade), Purchase::bought);
    // The duration is read again after a restart, so it comes from the saved level and not from
    // what the purchase left in memory.
    Restart();
    const vg::Vec2 after = GetTimeItemUse(c.kind);
    // Two levels add 6 to both components, which is 3 for each level.
    EXPECT_FLOAT_EQ(after.x - before.x, 6) << static_cast<int>(c.upgrade);
    EXPECT_FLOAT_EQ(after.y - before.y, 6) << static_cast<int>(c.upgrade);
    for (const Case& other : cases) {
      if (other.kind != c.kind) {
        EXPECT_EQ(Economy::Level(other.upgrade), levels[static_cast<int>(other.upgrade)]);
      }
    }
  }
}

TEST_F(EconomyTest, CharactersAndBoardsAreBoughtOrSelectedAndTheChoiceSurvivesARestart) {
  struct Case {
    const char* what;
    bool board;
    std::string code;
    int coinsShort;
    Choice result;
  };
  const Case cases[] = {
      {"a hero with exactly its price", false, "002", 0, Choice::bought},
      {"a hero a coin short", false, "003", 1, Choice::notEnoughCoins},
      {"a board with exactly its price", true, "004", 0, Choice::bought},
      {"a board a coin short", true, "005", 1, Choice::notEnoughCoins},
      {"no such hero", false, "099", 0, Choice::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    const CharacterCatalog& cat = GameCharacters();
    // An unknown code finds no entry and counts as costing 0, which avoids reading through a null
    // pointer. The purse is then 0 as well, and the answer must still be unknown.
    const float cost = c.board ? (cat.FindBoard(c.code) ? cat.FindBoard(c.code)->costSkis : 0)
                               : (cat.FindCharacter(c.code) ? cat.FindCharacter(c.code)->costHero : 0);
    Modules::totalCoin = static_cast<int>(cost) - c.coinsShort;
    SaveProfile(Modules::totalCoin);
    const int coins = Modules::totalCoin;
    // inUse is a reference to the static field and follows the choice and the restart, while
    // before is a copy of the old code. Making before a reference too would turn the refused check
    // into a comparison of the field with itself.
    const std::string& inUse = c.board ? Modules::codeSkisUse : Modules::codeHeroUse;
    const std::string before = inUse;
    EXPECT_EQ(c.board ? Economy::ChooseBoard(c.code) : Economy::ChooseHero(c.code), c.result);
    Restart();
    const bool owned = c.board ? Economy::OwnsBoard(c.code) : Economy::OwnsHero(c.code);
    // A purchase also puts the item in use, without a second call to select it.
    if (c.result == Choice::bought) {
      EXPECT_EQ(Modules::totalCoin, 0);
      EXPECT_EQ(inUse, c.code);
      EXPECT_TRUE(owned);
    } else {
      EXPECT_EQ(Modules::totalCoin, coins);
      EXPECT_EQ(inUse, before);
      EXPECT_FALSE(owned);
    }
  }
  // An owned one is selected for nothing; the first is owned from the start.
  Restart();
  // With no coins at all, a selection that charged anything would be refused.
  Modules::totalCoin = 0;
  Modules::listHeroUnlock.push_back("004");
  EXPECT_EQ(Economy::ChooseHero("004"), Choice::selected);
  EXPECT_EQ(Modules::codeHeroUse, "004");
  EXPECT_EQ(Economy::ChooseHero("001"), Choice::selected);
  // 001 is there from the start, 002 was bought in the first case and has survived the restarts,
  // and 004 was pushed above. Selecting 004 and 001 must not add them again.
  EXPECT_EQ(Modules::listHeroUnlock, (StringList{"001", "002", "004"})) << "owned lists only grow, once per code";
}

TEST_F(EconomyTest, CoinPackagesAreWholeHundredsAndNeverBelowOne) {
  struct Case {
    int drawn, paid;
  };
  // Exact halves go to the even hundred: 150 is 1.5 hundreds and pays 200, 250 is 2.5 and also
  // pays 200, 350 is 3.5 and pays 400. Adding 50 and cutting off would give 300 for 250.
  for (const Case& c : {Case{149, 100}, Case{150, 200}, Case{250, 200}, Case{60, 100}, Case{350, 400}, Case{1949, 1900}})
    EXPECT_EQ(Economy::CoinPackage(c.drawn), c.paid) << c.drawn;
}

TEST_F(EconomyTest, ABoxRollWalksTheChancesOfTheTable) {
  struct Case {
    int roll;
    Balance kind;
  };
  // The first and last roll of each kind. The chances 40, 20, 15, 15 and 10 add up to the limits
  // 40, 60, 75, 90 and 100, so roll 74 is the last hoverboard and 75 the first head start. A
  // change to the table's chances or order must be made here too.
  const Case cases[] = {{0, Balance::coins},          {39, Balance::coins},         {40, Balance::keys},
                        {59, Balance::keys},          {60, Balance::hoverboards},   {74, Balance::hoverboards},
                        {75, Balance::headStarts},    {89, Balance::headStarts},    {90, Balance::scoreBoosters},
                        {99, Balance::scoreBoosters}};
  for (const Case& c : cases) EXPECT_EQ(Economy::RewardForRoll(c.roll).kind, c.kind) << c.roll;

  // Whatever is drawn stays in the reward's range.
  vg::Pcg32 random(11, 3);
  std::set<int> kinds;
  for (int i = 0; i < 400; ++i) {
    const BoxReward r = Economy::DrawBoxReward(random);
    kinds.insert(static_cast<int>(r.kind));
    const MysteryBoxReward* row = nullptr;
    for (const MysteryBoxReward& t : GameShopTuning().mysteryBox)
      if (t.kind == r.kind) row = &t;
    ASSERT_NE(row, nullptr);
    if (r.kind == Balance::coins) {
      EXPECT_EQ(r.amount % 100, 0);
      EXPECT_GE(r.amount, 100);
      // Coins are rounded after the draw, so the upper limit is rounded the same way. A range
      // ending at 1950, for instance, could pay 2000, which is above the raw limit.
      EXPECT_LE(r.amount, Economy::CoinPackage(static_cast<int>(row->amount.y)));
    } else {
      EXPECT_GE(r.amount, row->amount.x);
      EXPECT_LE(r.amount, row->amount.y);
    }
  }
  // The rarest kind has 10 chances in 100, which is about 40 of the 400 draws.
  EXPECT_EQ(kinds.size(), 5u) << "every kind comes up";
}

TEST_F(EconomyTest, AnOpenedBoxLeavesTheStockOncePaysWithinTheCapsAndIsSavedAsOne) {
  vg::Pcg32 random(5, 9);
  // All three capped stocks start full, so a reward of those kinds has no room and must leave them
  // unchanged.
  Modules::totalHeadStart = Modules::maxHeadstart;
  Modules::totalScoreBooster = Modules::maxScorebooster;
  Modules::totalSkis = Modules::maxHoverboard;
  Modules::mysteryBoxesToOpen = 2;
  Modules::totalMysteryBox = 2;
  SaveProfile(Modules::totalHeadStart, Modules::totalScoreBooster, Modules::totalSkis, Modules::mysteryBoxesToOpen);
  int coins = 0, keys = 0;
  // Two boxes are in stock and thirty are opened. Both counters read 1 after the first, 0 after
  // the second, and must stay at 0 instead of going negative for the other 28.
  for (int i = 0; i < 30; ++i) {
    const BoxReward r = Economy::OpenBox(random);
    if (r.kind == Balance::coins) coins += r.amount;
    if (r.kind == Balance::keys) keys += r.amount;
    EXPECT_EQ(Modules::totalHeadStart, Modules::maxHeadstart) << "the excess is lost";
    EXPECT_EQ(Modules::totalScoreBooster, Modules::maxScorebooster);
    EXPECT_EQ(Modules::totalSkis, Modules::maxHoverboard);
    EXPECT_EQ(Modules::mysteryBoxesToOpen, std::max(0, 1 - i)) << "a box outside the stock leaves it alone";
    EXPECT_EQ(Modules::totalMysteryBox, std::max(0, 1 - i));
  }
  // The test saves nothing inside the loop, so the totals read back are those OpenBox stored
  // itself.
  Restart();
  EXPECT_EQ(Modules::totalCoin, coins);
  EXPECT_EQ(Modules::totalKey, keys);
  EXPECT_EQ(Modules::mysteryBoxesToOpen, 0);
}

TEST_F(EconomyTest, FreeRewardsPayWhatTheClaimNamedWithinTheCap) {
  vg::Pcg32 random(3, 1);
  std::set<int> boards;
  for (int i = 0; i < 60; ++i) {
    // Both totals are cleared in every round, so what they hold afterwards is the size of that one
    // reward.
    Modules::totalKey = 0;
    Modules::totalSkis = 0;
    Modules::itemBonusViewAds = "Key";
    Economy::RewardKeysSkis(random);
    EXPECT_EQ(Modules::totalKey, 1) << "exactly one key with the default range";
    Modules::itemBonusViewAds = "Skis";
    Economy::RewardKeysSkis(random);
    boards.insert(Modules::totalSkis);
  }
  // A set keeps each amount once. Over 60 rounds both 1 and 2 must turn up, and nothing else, such
  // as 0 or 3.
  EXPECT_EQ(boards, (std::set<int>{1, 2}));
  // The claim still names Skis here, so this is a board reward arriving at a full stock.
  Modules::totalSkis = 9999;
  Economy::RewardKeysSkis(random);
  EXPECT_EQ(Modules::totalSkis, 9999);
  Modules::itemBonusViewAds = "DoubleCoins";  // the leaderboards page pays that one itself
  Modules::totalCoin = Modules::totalKey = 0;
  Economy::RewardKeysSkis(random);
  EXPECT_EQ(Modules::totalCoin + Modules::totalKey, 0);
}

TEST_F(EconomyTest, TheWaitIsMeasuredOnTheDeviceClockAgainstTheSavedStamp) {
  // The clock is fixed before the stamp is saved, because the stamp takes its time from the
  // device. From 10:20:30 to 10:30:31 is ten minutes and one second, 601.
  vg::Device::SetFixedLocalTime({2019, 3, 7, 10, 20, 30});
  Modules::SaveNewDateTime("GetKey");
  vg::Device::SetFixedLocalTime({2019, 3, 7, 10, 30, 31});
  EXPECT_EQ(Economy::SecondsSinceClaim("GetKey"), 601);
  vg::Device::SetFixedLocalTime({2019, 3, 8, 0, 0, 0});
  EXPECT_EQ(Economy::SecondsSinceClaim("GetKey"), 13 * 3600 + 39 * 60 + 30) << "across midnight";
  vg::Device::SetFixedLocalTime({2019, 3, 7, 10, 20, 0});
  // The negative difference is handed on and not cut to 0, which lets a caller tell a clock set
  // back from a claim made just now.
  EXPECT_EQ(Economy::SecondsSinceClaim("GetKey"), -30) << "a clock set back";
}

}  // namespace
}  // namespace velgrim
