// The shop tuning: the shipped file reads, and a broken one stops with one line naming the
// file and the entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/store_test_util.h"
#include "game/state/shop_tuning.h"

namespace velgrim {
namespace {

nlohmann::json Shipped() {
  std::ifstream in(ShopTuningFile());
  return nlohmann::json::parse(in, nullptr, true, true);
}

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
  struct Case {
    const char* what;
    void (*change)(nlohmann::json&);
    const char* named;
  };
  const Case cases[] = {
      {"a price left out", [](nlohmann::json& j) { j["consumables"].erase("headStart"); }, "\"headStart\" is missing"},
      {"a free item", [](nlohmann::json& j) { j["consumables"]["hoverboard"] = 0; }, "\"hoverboard\" must be at least 1"},
      {"a cap below the first price", [](nlohmann::json& j) { j["upgrades"]["highestPrice"] = 10; },
       "\"highestPrice\" must not be below"},
      {"chances that miss", [](nlohmann::json& j) { j["mysteryBox"]["rewards"][0]["chance"] = 39; }, "add up to 100"},
      {"a kind twice", [](nlohmann::json& j) { j["mysteryBox"]["rewards"][1]["kind"] = "coins"; }, "listed twice"},
      {"a kind too few", [](nlohmann::json& j) { j["mysteryBox"]["rewards"].erase(4); }, "the 5 reward kinds"},
      {"an empty reward", [](nlohmann::json& j) { j["mysteryBox"]["rewards"][2]["amount"] = {0, 2}; }, "start at 1"},
      {"a wait of nothing", [](nlohmann::json& j) { j["freeRewards"]["keysWaitSeconds"] = 0; }, "\"keysWaitSeconds\""},
  };
  vgtest::TempDir dir;
  const std::string file = (std::filesystem::path(dir.path()) / "shop.json").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json j = Shipped();
    c.change(j);
    std::ofstream(file) << j.dump();
    try {
      LoadShopTuning(file);
      ADD_FAILURE() << "loaded";
    } catch (const TuningError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file), std::string::npos) << message;
      EXPECT_NE(message.find(c.named), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velgrim
