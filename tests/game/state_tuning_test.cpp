// The run tuning: the shipped file reads, and a broken one stops with one line naming the file
// and the entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/store_test_util.h"
#include "game/state/modules.h"
#include "game/state/run_tuning.h"

namespace velgrim {
namespace {

nlohmann::json Shipped() {
  std::ifstream in(RunTuningFile());
  return nlohmann::json::parse(in, nullptr, true, true);
}

TEST(RunTuningTest, TheRecordTakesTheShippedValues) {
  const RunTuning& t = GameRunTuning();
  Modules::ResetToInitialValues();
  EXPECT_EQ(Modules::speedGame, t.startSpeed);
  EXPECT_EQ(Modules::maxSpeedGame, t.topSpeed);
  EXPECT_EQ(Modules::rangeRunObj, t.movingBarriersStart);
  EXPECT_EQ(Modules::maxHeadstart, t.maxHeadStarts);
  EXPECT_EQ(Modules::codeSkisReward, t.firstGameBonusBoard);
  EXPECT_EQ(t.bonusBox.size(), 4u);
}

TEST(RunTuningTest, ABrokenFileNamesItsEntry) {
  struct Case {
    const char* what;
    void (*change)(nlohmann::json&);
    const char* named;
  };
  const Case cases[] = {
      {"a value left out", [](nlohmann::json& j) { j["speed"].erase("top"); }, "speed: \"top\" is missing"},
      {"a text for a number", [](nlohmann::json& j) { j["ranges"]["coinsShown"] = "far"; }, "\"coinsShown\" has the wrong type"},
      {"a top below the start", [](nlohmann::json& j) { j["speed"]["top"] = 0.5; }, "\"top\" must not be below"},
      {"a range the wrong way round", [](nlohmann::json& j) { j["durations"]["magnet"] = {10, 5}; }, "\"magnet\" must be"},
      {"a reward nobody owns", [](nlohmann::json& j) { j["bonusBox"]["rewards"][0]["kind"] = "gems"; }, "unknown reward kind"},
      {"a section missing", [](nlohmann::json& j) { j.erase("caps"); }, "caps: must be an object"},
  };
  vgtest::TempDir dir;
  const std::string file = (std::filesystem::path(dir.path()) / "run.json").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json j = Shipped();
    c.change(j);
    std::ofstream(file) << j.dump();
    try {
      LoadRunTuning(file);
      ADD_FAILURE() << "loaded";
    } catch (const TuningError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file), std::string::npos) << message;
      EXPECT_NE(message.find(c.named), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos);
    }
  }
  EXPECT_THROW(LoadRunTuning(dir.path() + "/none.json"), TuningError);
}

}  // namespace
}  // namespace velgrim
