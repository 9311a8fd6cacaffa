// The real game, headless, with the built-in player: a balloon laid in the hero's lane lifts
// it into the next terrain scene and lands it running; a bonus-road entry takes it onto the
// bonus road, whose trap plate in the middle lane drops it off and back onto a normal scene,
// the run going on.
#include <gtest/gtest.h>

#include "flow_scenario.h"

namespace {

nlohmann::json Tour(const std::string& scene, int frames, const scenario::TempDir& out, const std::string& name) {
  scenario::TempDir data;
  const std::string dump = out.file(name);
  auto r = scenario::RunProgram("velgrim", {"--headless", "--autoplay", "--seed", "7", "--scene", scene, "--data-dir",
                                            data.str(), "--frames", std::to_string(frames), "--dump-state", dump});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return nlohmann::json::parse(scenario::ReadFile(dump), nullptr, false);
}

TEST(WorldTourScenario, ABalloonCarriesTheHeroIntoTheNextSceneAndSetsItDownRunning) {
  scenario::TempDir out;
  auto flying = Tour("BalloonTour", 400, out, "flying.json");
  ASSERT_TRUE(flying.is_object());
  EXPECT_EQ(flying["statusGame"], 4) << "in the balloon flight";
  const int before = flying["track"]["indexScenesNow"];

  auto landed = Tour("BalloonTour", 1000, out, "landed.json");
  ASSERT_TRUE(landed.is_object());
  EXPECT_EQ(landed["statusGame"], 2) << "running again";
  EXPECT_NE(landed["track"]["indexScenesNow"], before) << "a new scene below";
  EXPECT_NE(landed["track"]["indexScenesNow"], 3) << "a normal scene, not the bonus road";
}

TEST(WorldTourScenario, TheBonusRoadIsEnteredAndItsTrapPlateDropsTheHeroBackOntoTheTrack) {
  scenario::TempDir out;
  auto onRoad = Tour("BonusRoadTour", 600, out, "road.json");
  ASSERT_TRUE(onRoad.is_object());
  EXPECT_EQ(onRoad["track"]["indexScenesNow"], 3) << "the bonus road's scene";
  EXPECT_EQ(onRoad["useBonus"], true);
  EXPECT_EQ(onRoad["statusGame"], 2);

  auto after = Tour("BonusRoadTour", 800, out, "after.json");
  ASSERT_TRUE(after.is_object());
  EXPECT_EQ(after["useBonus"], false);
  EXPECT_EQ(after["statusGame"], 2) << "the run goes on";
  EXPECT_NE(after["track"]["indexScenesNow"], 3);
  // The fall through a plate pays nothing: the balances are as on the road.
  for (const char* balance : {"totalKey", "totalSkis", "totalCoin"}) EXPECT_EQ(after[balance], onRoad[balance]) << balance;
}

}  // namespace
