// Runs the real game binary headless, twice on one data folder, as a player's first and
// second start of the day.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "scenario/run_program.h"

using scenario::RunProgram;
using scenario::TempDir;

namespace {

// Uses EXPECT rather than ASSERT because ASSERT can't be used in a function that returns a value.
// After a failed start the parse still runs, and a dump that is absent or isn't JSON makes it
// throw, which ends the calling test.
nlohmann::json StartOnce(const TempDir& data, const std::string& dump) {
  auto r = RunProgram("velgrim", {"--headless", "--data-dir", data.str(), "--frames", "1", "--dump-state", dump});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return nlohmann::json::parse(scenario::ReadFile(dump));
}

// The dumps go to a second folder, so the data folder holds just what the game itself put there
// between the two starts.
TEST(StartupScenario, FreshInstallThenSecondStartSameDay) {
  TempDir data;
  TempDir out;
  auto first = StartOnce(data, out.file("first.json"));
  EXPECT_EQ(first["totalCoin"], 0);
  EXPECT_EQ(first["totalKey"], 0);
  EXPECT_EQ(first["totalSkis"], 5);
  EXPECT_EQ(first["totalHeadStart"], 3);
  EXPECT_EQ(first["totalScoreBooster"], 0);
  EXPECT_EQ(first["totalScore"], 100);
  EXPECT_EQ(first["newMissions"], true);
  EXPECT_EQ(first["gameGuide"], "YES");
  EXPECT_EQ(first["codeHeroUse"], "001");
  EXPECT_EQ(first["codeSkisUse"], "001");
  EXPECT_EQ(first["totalUseGame"], 1);

  // The count of starts moves from 1 to 2 while the skis stay at 5; granting the starting gift
  // again would give 10.
  auto second = StartOnce(data, out.file("second.json"));
  EXPECT_EQ(second["newMissions"], false);
  EXPECT_EQ(second["totalUseGame"], 2);
  EXPECT_EQ(second["totalSkis"], 5);
}

TEST(StartupScenario, BadArgumentsAndUnusableDataFolderFailWithOneLine) {
  TempDir tmp;
  // A regular file can't have children, so the path with /sub added can be neither opened nor
  // created as a folder, even by root.
  std::string file = tmp.file("not-a-folder");
  { std::ofstream(file) << "x"; }
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--headless", "--frames", "zero"},
           {"--headless", "--data-dir", file + "/sub", "--frames", "1"},
       }) {
    auto r = RunProgram("velgrim", args);
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  }
  auto help = RunProgram("velgrim", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--dump-state"), std::string::npos);
}

}  // namespace

#include "game/flow/game_screens.h"
#include "game/ui/screens/screen_catalog.h"

namespace {

// Every registered page and dialog opens on the main page from the command line, by name.
TEST(StartupScenario, OpenShowsEachRegisteredScreenOnceTheMainPageShows) {
  // Fills the catalog in the test's own process; the game runs as a separate program and is handed
  // just the name.
  velgrim::RegisterGameScreens();
  TempDir out;
  for (const velgrim::ScreenEntry& e : velgrim::ScreenCatalog()) {
    SCOPED_TRACE(e.name);
    // A new folder for each screen, so nothing one screen saves can affect the next.
    TempDir data;
    const std::string dump = out.file(e.name + ".json");
    auto r = RunProgram("velgrim", {"--headless", "--data-dir", data.str(), "--frames", "260", "--open", e.name,
                                    "--dump-state", dump});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const auto flow = nlohmann::json::parse(scenario::ReadFile(dump))["flow"];
    const auto& dialogs = flow["dialogs"];
    // A page shows up as the current page and a dialog in the list of open ones, so either place
    // counts.
    const bool open = flow["page"] == e.name || std::find(dialogs.begin(), dialogs.end(), e.name) != dialogs.end();
    EXPECT_TRUE(open) << flow.dump();
  }
  auto unknown = RunProgram("velgrim", {"--headless", "--open", "NoSuchPage"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(std::count(unknown.out.begin(), unknown.out.end(), '\n'), 1) << unknown.out;
}

}  // namespace

namespace {

// --frame-times writes one line per frame: its number, then the interval to the next frame and
// the frame's own work in milliseconds, the work never longer than the interval.
TEST(StartupScenario, FrameTimesAreWrittenForEveryFrame) {
  TempDir data;
  TempDir out;
  const std::string path = out.file("times.txt");
  auto r = RunProgram("velgrim", {"--headless", "--data-dir", data.str(), "--frames", "12", "--frame-times", path});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::ifstream in(path);
  std::string header;
  std::getline(in, header);
  // Searching backwards from position 0 can match just the first character, so a result of 0 means
  // the header starts with the mark.
  EXPECT_EQ(header.rfind('#', 0), 0u);
  int frames = 0;
  for (int frame; in >> frame;) {
    // If the file ends right after a frame number, both stay at -1 and the check on work fails.
    double interval = -1, work = -1;
    in >> interval >> work;
    EXPECT_EQ(frame, frames);
    EXPECT_GE(work, 0);
    // The thousandth of a millisecond is slack for rounding when the two are nearly equal.
    EXPECT_GE(interval + 1e-3, work) << "frame " << frame;
    ++frames;
  }
  // The loop also stops at text that isn't a number, so this count catches a file broken off
  // early.
  EXPECT_EQ(frames, 12);
}

}  // namespace
