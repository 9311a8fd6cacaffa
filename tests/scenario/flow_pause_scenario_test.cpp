// The real game, headless: a run paused and left with Home keeps its coins and record score,
// shows no page after the run and is back on the main page; the next start has both saved.
#include <gtest/gtest.h>

#include "flow_scenario.h"

namespace {

using velgrim::Modules;

TEST(FlowPauseScenario, HomeFromThePauseDialogKeepsCoinsAndRecordWithoutAnAfterRunPage) {
  scenario::TempDir data, out;
  scenario::PrepareData(data, [] {
    Modules::gameGuide = "NO";  // past the tutorial, so the run scores
    velgrim::SaveProfile(Modules::gameGuide);
    Modules::totalCoin = 50;
    velgrim::SaveProfile(Modules::totalCoin);
    Modules::totalScore = 1;
    velgrim::SaveProfile(Modules::totalScore);
    Modules::clickRate = 1;  // has rated: no prompt on the menu of a third start
    velgrim::SaveProfile(Modules::clickRate);
  });
  const int tap = scenario::kMenuFrame;
  const std::string script = scenario::WriteScript(out, "pause.txt",
                                                   std::to_string(tap) + " tap 240 560\n" +
                                                       std::to_string(tap + 140) + " click ButtonPause\n" +
                                                       std::to_string(tap + 170) + " click ButtonHome\n");
  // Still paused just before Home (the run is 1.4 s old, before the first barrier): the clock
  // is stopped and the run's score stands.
  auto paused = scenario::Play(data, out, script, tap + 160, "paused.json");
  ASSERT_TRUE(paused.is_object());
  EXPECT_EQ(paused["flow"]["page"], "run");
  EXPECT_EQ(paused["flow"]["dialogs"], nlohmann::json::array({"Pause"}));
  EXPECT_EQ(paused["flow"]["timeScale"], 0);
  EXPECT_EQ(paused["statusGame"], 2) << "a paused run still reads play";
  const float runScore = paused["scorePlayer"];
  ASSERT_GT(runScore, 1) << "the run scored before the pause";

  auto home = scenario::Play(data, out, script, tap + 240, "home.json");
  ASSERT_TRUE(home.is_object());
  EXPECT_EQ(home["flow"]["page"], "menu");
  EXPECT_EQ(home["flow"]["dialogs"], nlohmann::json::array());
  EXPECT_EQ(home["flow"]["timeScale"], 1);
  EXPECT_EQ(home["statusGame"], 0);
  EXPECT_EQ(home["showScorePlay"], false);
  EXPECT_NEAR(home["totalScore"].get<float>(), runScore, 0.5f) << "the record is kept";
  EXPECT_EQ(home["totalCoin"], 50 + paused["coinPlayer"].get<int>());

  // Both are on disk: the next start reads them back.
  auto next = scenario::Play(data, out, scenario::WriteScript(out, "none.txt", ""), 5, "next.json");
  EXPECT_NEAR(next["totalScore"].get<float>(), std::nearbyint(runScore), 0.5f);
  EXPECT_EQ(next["totalCoin"], home["totalCoin"]);
}

}  // namespace
