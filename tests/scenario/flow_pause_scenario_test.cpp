// The real game, headless: a run paused and left with Home keeps its coins and record score,
// shows no page after the run and is back on the main page; the next start has both saved.
// Escape (the phone's back key) pauses a run, leaves the pause dialog for the 3-2-1 count, and
// closes a dialog open on the main page.
#include <gtest/gtest.h>

#include <future>
#include <iterator>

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

TEST(FlowPauseScenario, EscapeClosesTheOpenDialog) {
  scenario::TempDir data, out;
  scenario::PrepareData(data, [] {
    Modules::gameGuide = "NO";
    Modules::clickRate = 1;
    velgrim::SaveProfile(Modules::gameGuide, Modules::clickRate);
  });
  const int tap = scenario::kMenuFrame;
  // Back in a run: the pause dialog opens; back again: it goes and the count resumes the run.
  // On the main page a dialog opened there closes and leaves the page as it was.
  const std::string run = scenario::WriteScript(out, "run.txt",
                                                std::to_string(tap) + " tap 240 560\n" + std::to_string(tap + 100) +
                                                    " key Escape\n" + std::to_string(tap + 130) + " key Escape\n");
  const std::string menu = scenario::WriteScript(out, "menu.txt", std::to_string(tap + 30) + " key Escape\n");
  struct Moment {
    std::string script;
    bool openRate;
    int frame;
    const char* page;
    std::vector<std::string> dialogs;
    float timeScale;
  };
  const Moment moments[] = {{run, false, tap + 120, "run", {"Pause"}, 0},
                            {run, false, tap + 140, "run", {"ResumeCount"}, 0},
                            {run, false, tap + 360, "run", {}, 1},
                            {menu, true, tap + 20, "menu", {"Rate"}, 1},
                            {menu, true, tap + 50, "menu", {}, 1}};
  // Each look is a start of its own; they run side by side.
  std::vector<std::future<scenario::ProgramResult>> runs;
  for (size_t i = 0; i < std::size(moments); ++i) {
    const Moment& m = moments[i];
    std::vector<std::string> args{"--headless", "--seed", "7", "--data-dir", data.str(), "--script", m.script,
                                  "--frames", std::to_string(m.frame), "--dump-state",
                                  out.file("look" + std::to_string(i) + ".json")};
    if (m.openRate) {
      args.push_back("--open");
      args.push_back("Rate");
    }
    runs.push_back(std::async(std::launch::async, [args] { return scenario::RunProgram("velgrim", args); }));
  }
  for (size_t i = 0; i < std::size(moments); ++i) {
    const Moment& m = moments[i];
    SCOPED_TRACE(std::string(m.page) + " frame " + std::to_string(m.frame));
    const scenario::ProgramResult r = runs[i].get();
    ASSERT_EQ(r.exitCode, 0) << r.out;
    auto d = nlohmann::json::parse(scenario::ReadFile(out.file("look" + std::to_string(i) + ".json")), nullptr, false);
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d["flow"]["page"], m.page);
    EXPECT_EQ(d["flow"]["dialogs"], nlohmann::json(m.dialogs));
    EXPECT_EQ(d["flow"]["timeScale"], m.timeScale);
  }
}

}  // namespace
