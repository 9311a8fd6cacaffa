// The run tuning: the shipped file reads, and a broken one stops with one line naming the file
// and the entry.
#include <gtest/gtest.h>

#include "game/state/modules.h"
#include "game/state/run_tuning.h"
#include "tuning_test_util.h"

namespace velgrim {
namespace {

// The test program checks the tuning from both ends: the shipped numbers must arrive in the
// Modules record through ResetToInitialValues, and LoadRunTuning must refuse a file with a single
// damaged entry.
TEST(RunTuningTest, TheRecordTakesTheShippedValues) {
  const RunTuning& t = GameRunTuning();
  // Modules holds static state that another test may have changed, so the record is reset before
  // it is compared.
  Modules::ResetToInitialValues();
  EXPECT_EQ(Modules::speedGame, t.startSpeed);
  EXPECT_EQ(Modules::maxSpeedGame, t.topSpeed);
  EXPECT_EQ(Modules::rangeRunObj, t.movingBarriersStart);
  EXPECT_EQ(Modules::maxHeadstart, t.maxHeadStarts);
  EXPECT_EQ(Modules::codeSkisReward, t.firstGameBonusBoard);
  EXPECT_EQ(t.bonusBox.size(), 4u);
}

TEST(RunTuningTest, ABrokenFileNamesItsEntry) {
  // Each row holds a label, an edit to the parsed JSON and a piece of the expected message. The
  // 0.5 row works only while the shipped start speed is above 0.5.
  ExpectEachBreakNamed(
      RunTuningFile(), "run.json",
      {
          {"a value left out", [](nlohmann::json& j) { j["speed"].erase("top"); }, "speed: \"top\" is missing"},
          {"a text for a number", [](nlohmann::json& j) { j["ranges"]["coinsShown"] = "far"; },
           "\"coinsShown\" has the wrong type"},
          {"a top below the start", [](nlohmann::json& j) { j["speed"]["top"] = 0.5; }, "\"top\" must not be below"},
          {"a range the wrong way round", [](nlohmann::json& j) { j["durations"]["magnet"] = {10, 5}; },
           "\"magnet\" must be"},
          {"a reward nobody owns", [](nlohmann::json& j) { j["bonusBox"]["rewards"][0]["kind"] = "gems"; },
           "unknown reward kind"},
          {"a section missing", [](nlohmann::json& j) { j.erase("caps"); }, "caps: must be an object"},
      },
      LoadRunTuning);
}

}  // namespace
}  // namespace velgrim
