// The real program, headless: the loading scene builds the whole segment pool and switches to
// the main scene; a run's resume point is saved and the next start rebuilds the same stretch.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scenario/run_program.h"

using scenario::RunProgram;
using scenario::TempDir;

namespace {

nlohmann::json Start(const TempDir& data, const std::string& dump, std::vector<std::string> extra) {
  std::vector<std::string> args{"--headless", "--data-dir", data.str(), "--dump-state", dump};
  args.insert(args.end(), extra.begin(), extra.end());
  auto r = RunProgram("velgrim", args);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return nlohmann::json::parse(scenario::ReadFile(dump));
}

TEST(TrackLoadingScenario, LoadingBuildsThePoolAndSwitchesToTheMainScene) {
  TempDir data, out;
  // Still loading after one second: the bar waits 1 s before the build starts.
  auto early = Start(data, out.file("early.json"), {"--frames", "60"});
  EXPECT_EQ(early["track"]["scene"], "Loading");
  EXPECT_EQ(early["track"]["poolBuilt"], 0);
  EXPECT_EQ(early["totalUseGame"], 1) << "the start was counted";

  auto done = Start(data, out.file("done.json"), {"--frames", "300"});
  const auto& t = done["track"];
  EXPECT_EQ(t["scene"], "MainGame");
  EXPECT_EQ(t["poolSize"], 40) << "one instance per listed code of every scene";
  EXPECT_EQ(t["poolBuilt"], 40);
  EXPECT_EQ(t["poolScenes"], 4);
  EXPECT_EQ(t["chainLength"], 4);
  EXPECT_EQ(done["statusGame"], 0) << "the chain waits at the menu";
  EXPECT_EQ(done["totalUseGame"], 2);
}

TEST(TrackLoadingScenario, ResumePointRoundTripsThroughTheStoreAcrossTwoStarts) {
  TempDir data, out;
  // The preview plays a short run and ends it as a game over does, saving the resume point.
  auto first = Start(data, out.file("first.json"), {"--scene", "TrackPreview", "--frames", "480"});
  ASSERT_EQ(first["statusGame"], 5);
  const auto& t1 = first["track"];
  ASSERT_EQ(t1["chainLength"], 4);
  const float headZ = t1["headZ"];
  EXPECT_GT(first["indexRunTerrain"], 0) << "the run got past the first segments";
  // A fresh player's next start runs the tutorial, which cycles the first four segments.
  ASSERT_LT(first["indexRunTerrain"], 4);
  EXPECT_NEAR(first["pointRunTerrain"].get<float>(), headZ, 1e-3f);
  std::string codes;
  for (auto& c : t1["chainCodes"]) {
    if (!codes.empty()) codes += ';';
    codes += c.get<std::string>();
  }
  EXPECT_EQ(first["listCodeTerrain"], codes);

  // The next start loads the five saved values and the menu shows the same stretch.
  auto second = Start(data, out.file("second.json"), {"--frames", "300"});
  const auto& t2 = second["track"];
  ASSERT_EQ(t2["scene"], "MainGame");
  EXPECT_EQ(second["indexTypeTerrain"], first["indexTypeTerrain"]);
  EXPECT_EQ(second["indexRunTerrain"], first["indexRunTerrain"]);
  EXPECT_EQ(second["listCodeTerrain"], codes);
  EXPECT_NEAR(t2["headZ"].get<float>(), headZ, 1e-3f) << "stored in thousandths";
  EXPECT_EQ(t2["chainCodes"][0], t1["chainCodes"][0]);
  EXPECT_EQ(t2["indexScenesNow"], t1["indexScenesNow"]);
}

}  // namespace
