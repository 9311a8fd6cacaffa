// The real game, headless, with a fixed seed and no swipes: the hero runs into the barriers
// in its lane. A player continues twice (1 key, then 2), lets the third offer run out and
// reaches game over; a new player's first offer that runs out pays the first-game bonus.
//
// The frames come from the shipped track and seed 7: the run starts about frame 300, the
// first barrier is hit about frame 440 and its offer opens about frame 550; continued at 600,
// the run meets the next barrier about frame 1940 (offer open about 1995); continued at 2060,
// the third crash comes about frame 2400 and its offer runs out before frame 2640. Each offer
// stays open 150 physics steps (180 frames).
#include <gtest/gtest.h>

#include <filesystem>

#include "flow_scenario.h"

namespace {

using velgrim::Modules;
using nlohmann::json;

using scenario::DataCopy;

json PlayCopy(const scenario::TempDir& data, const scenario::TempDir& out, const std::string& script, int frames,
              const std::string& name) {
  DataCopy copy(data);
  return scenario::Play(copy, out, script, frames, name);
}

TEST(FlowRunScenario, TwoContinuesCostOneThenTwoKeysAndTheThirdCrashEndsTheRun) {
  scenario::TempDir data, out;
  scenario::PrepareData(data, [] {
    Modules::gameGuide = "NO";
    velgrim::SaveProfile(Modules::gameGuide);
    Modules::totalKey = 5;
    velgrim::SaveProfile(Modules::totalKey);
    Modules::totalCoin = 100;
    velgrim::SaveProfile(Modules::totalCoin);
    Modules::bonusFirst = 1;  // the first-game bonus was paid long ago
    velgrim::SaveProfile(Modules::bonusFirst);
    Modules::clickRate = 1;
    velgrim::SaveProfile(Modules::clickRate);
  });
  const std::string script = scenario::WriteScript(out, "run.txt",
                                                   "240 tap 240 560\n"
                                                   "600 click ButtonSaveMe\n"
                                                   "2060 click ButtonSaveMe\n"
                                                   "2760 click ButtonTapContinue\n");

  // The first crash: the offer asks 1 key.
  auto first = PlayCopy(data, out, script, 590, "first.json");
  ASSERT_TRUE(first.is_object());
  ASSERT_EQ(first["statusGame"], 5) << "the hero should have hit the first barrier by now";
  EXPECT_EQ(first["flow"]["dialogs"], json::array({"SaveMe"}));
  EXPECT_EQ(first["timeSaveMe"], 0);

  // The second crash, after the first continue: the offer asks 2 keys.
  auto second = PlayCopy(data, out, script, 2040, "second.json");
  ASSERT_EQ(second["flow"]["continuesPaid"], json::array({1})) << "the first press should have continued the run";
  ASSERT_EQ(second["statusGame"], 5) << "the hero should have crashed a second time by now";
  EXPECT_EQ(second["flow"]["dialogs"], json::array({"SaveMe"}));
  EXPECT_EQ(second["totalKey"], 4);
  EXPECT_EQ(second["timeSaveMe"], 1);

  // The third offer runs out: game over, a new best score, its page, then the rankings.
  auto over = PlayCopy(data, out, script, 2700, "over.json");
  EXPECT_EQ(over["flow"]["continuesPaid"], json::array({1, 2}));
  EXPECT_EQ(over["totalKey"], 2);
  EXPECT_EQ(over["timeSaveMe"], 2);
  EXPECT_EQ(over["statusGame"], 5);
  EXPECT_EQ(over["flow"]["page"], "NewBest");
  EXPECT_EQ(over["flow"]["dialogs"], json::array());
  EXPECT_EQ(over["showScorePlay"], true);
  const int runCoins = over["coinPlayer"];
  const float runScore = over["scorePlayer"];
  EXPECT_GT(runScore, 100) << "the run beat the best of 100";
  EXPECT_FLOAT_EQ(over["totalScore"].get<float>(), runScore);
  EXPECT_EQ(over["totalCoin"], 100 + runCoins);

  DataCopy played(data);
  auto ranks = scenario::Play(played, out, script, 2820, "ranks.json");
  EXPECT_EQ(ranks["flow"]["page"], "Leaderboards");
  // What the run paid and earned is on disk: the next start reads it back.
  auto next = scenario::Play(played, out, scenario::WriteScript(out, "none.txt", ""), 5, "next.json");
  EXPECT_EQ(next["totalKey"], 2);
  EXPECT_EQ(next["totalCoin"], 100 + runCoins);
  EXPECT_NEAR(next["totalScore"].get<float>(), runScore, 0.5f);
  EXPECT_EQ(next["timeSaveMe"], 0);
}

TEST(FlowRunScenario, TheFirstOfferThatRunsOutPaysTheFirstGameBonus) {
  scenario::TempDir data, out;
  scenario::PrepareData(data, [] {
    Modules::gameGuide = "NO";
    velgrim::SaveProfile(Modules::gameGuide);
    Modules::clickRate = 1;
    velgrim::SaveProfile(Modules::clickRate);
  });
  const std::string script = scenario::WriteScript(out, "bonus.txt",
                                                   "240 tap 240 560\n"
                                                   "800 click ButtonBonusOk\n");
  // The offer opened about frame 550 and ran out 150 steps later: the bonus, not the pages.
  auto bonus = PlayCopy(data, out, script, 790, "bonus.json");
  ASSERT_EQ(bonus["flow"]["dialogs"], json::array({"BonusFirst"})) << "the first offer should have run out by now";
  EXPECT_EQ(bonus["flow"]["page"], "run");
  EXPECT_EQ(bonus["bonusFirst"], 1);
  EXPECT_EQ(bonus["totalCoin"], 5000);
  EXPECT_EQ(bonus["listSkisUnlock"], json::array({"001", "002"}));
  EXPECT_EQ(bonus["flow"]["continuesPaid"], json::array());

  // Its button leads on to the page after the run, adding the run's coins.
  DataCopy played(data);
  auto after = scenario::Play(played, out, script, 860, "after.json");
  EXPECT_EQ(after["flow"]["dialogs"], json::array());
  EXPECT_EQ(after["flow"]["page"], "Leaderboards") << "the run did not beat the best of 100";
  EXPECT_EQ(after["totalCoin"], 5000 + after["coinPlayer"].get<int>());

  auto next = scenario::Play(played, out, scenario::WriteScript(out, "none.txt", ""), 5, "next.json");
  EXPECT_EQ(next["bonusFirst"], 1);
  EXPECT_EQ(next["listSkisUnlock"], json::array({"001", "002"}));
  EXPECT_EQ(next["totalCoin"], after["totalCoin"]);
}

}  // namespace
