// The shop tuning: the shipped file reads, and a broken one stops with one line naming the
// file and the entry.
#include <gtest/gtest.h>

#include "game/state/shop_tuning.h"
#include "tuning_test_util.h"

namespace velgrim {
namespace {

// Checks the table that is shipped with the game. The size is asserted first because the loop
// indexes five rows. Row i must hold kind i, which also rules out a kind listed twice, and chances
// adding up to 100 give every roll from 0 to 99 a row.
TEST(ShopTuningTest, TheShippedTableCoversEveryRewardKindOnce) {
  const ShopTuning& t = GameShopTuning();
  ASSERT_EQ(t.mysteryBox.size(), 5u);
  int total = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(static_cast<int>(t.mysteryBox[static_cast<size_t>(i)].kind), i) << "in the order of the reward kinds";
    total += t.mysteryBox[static_cast<size_t>(i)].chance;
  }
  EXPECT_EQ(total, 100);
}

TEST(ShopTuningTest, ABrokenFileNamesItsEntry) {
  // Each entry holds a label, one change to the parsed file and a piece of the expected message.
  // The changes sit just past a rule: a first chance of 39 makes the sum 99, a highest price of 10
  // lies below the first price of 500, and erasing row 4 leaves four kinds.
  ExpectEachBreakNamed(
      ShopTuningFile(), "shop.json",
      {
          {"a price left out", [](nlohmann::json& j) { j["consumables"].erase("headStart"); },
           "\"headStart\" is missing"},
          {"a free item", [](nlohmann::json& j) { j["consumables"]["hoverboard"] = 0; },
           "\"hoverboard\" must be at least 1"},
          {"a cap below the first price", [](nlohmann::json& j) { j["upgrades"]["highestPrice"] = 10; },
           "\"highestPrice\" must not be below"},
          {"chances that miss", [](nlohmann::json& j) { j["mysteryBox"]["rewards"][0]["chance"] = 39; }, "add up to 100"},
          {"a kind twice", [](nlohmann::json& j) { j["mysteryBox"]["rewards"][1]["kind"] = "coins"; }, "listed twice"},
          {"a kind too few", [](nlohmann::json& j) { j["mysteryBox"]["rewards"].erase(4); }, "the 5 reward kinds"},
          {"an empty reward", [](nlohmann::json& j) { j["mysteryBox"]["rewards"][2]["amount"] = {0, 2}; }, "start at 1"},
          {"a wait of nothing", [](nlohmann::json& j) { j["freeRewards"]["keysWaitSeconds"] = 0; },
           "\"keysWaitSeconds\""},
      },
      LoadShopTuning);
}

}  // namespace
}  // namespace velgrim
