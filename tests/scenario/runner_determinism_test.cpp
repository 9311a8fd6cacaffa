// A run is determined by its seed and its input: two runs of the preview scene with the
// same seed and script (and the autoplay player) end in the same state record.
#include <gtest/gtest.h>

#include <fstream>

#include "scenario/run_program.h"

namespace {

std::string RunOnce(const std::string& seed, const std::string& script, bool autoplay, const std::string& tag) {
  scenario::TempDir dir;
  const std::string dump = dir.file("state-" + tag + ".json");
  std::vector<std::string> args{"--headless", "--data-dir", dir.str(), "--scene", "RunPreview", "--seed", seed,
                                "--frames", "1500", "--dump-state", dump};
  if (!script.empty()) {
    args.push_back("--script");
    args.push_back(script);
  }
  if (autoplay) args.push_back("--autoplay");
  auto r = scenario::RunProgram("velgrim", args);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return scenario::ReadFile(dump);
}

TEST(RunnerScenario, SameSeedAndScriptGiveTheSameRun) {
  scenario::TempDir scripts;
  const std::string script = scripts.file("moves.txt");
  {
    std::ofstream f(script);
    f << "# lane changes, jumps, ducks and a board\n"
         "60 swipe left\n120 swipe up\n200 swipe right\n260 swipe down\n330 doubletap\n"
         "400 swipe right\n470 swipe up\n560 swipe left\n640 swipe down\n";
  }
  const std::string a = RunOnce("42", script, false, "a");
  const std::string b = RunOnce("42", script, false, "b");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  // The autoplay player is deterministic too, and a different seed gives another run.
  const std::string c = RunOnce("42", "", true, "c");
  const std::string d = RunOnce("42", "", true, "d");
  EXPECT_EQ(c, d);
  EXPECT_NE(c, RunOnce("43", "", true, "e"));
}

}  // namespace
