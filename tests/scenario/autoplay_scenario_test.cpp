// The real game played by its built-in player for some thousands of frames on several seeds,
// on a fresh install and on a seasoned player's profile (boards, keys, head starts and every
// power-up upgraded, so magnets, flights and boards come often and last long): every run ends
// cleanly with a state dump that makes sense, the camera never left the hero nor entered the
// scenery. Built with AddressSanitizer this is the game's memory check (the pulled coin of a
// magnet once outlived its target).
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <list>

#include "flow_scenario.h"

namespace {

using velgrim::Modules;
using nlohmann::json;

constexpr int kFrames = 2500;

void SeasonedPlayer() {
  Modules::gameGuide = "NO";
  Modules::bonusFirst = 1;
  Modules::clickRate = 1;
  Modules::totalKey = 40;
  Modules::totalSkis = 30;
  Modules::totalHeadStart = 5;
  Modules::totalCoin = 250000;
  Modules::listSkisUnlock = {"001", "002", "003"};
  Modules::codeSkisUse = "003";
  Modules::levelUpgradePower = Modules::levelUpgradeMagnet = Modules::levelUpgradeRocket =
      Modules::levelUpgradeXPoint = Modules::levelUpgradeCable = Modules::levelUpgradeSkis = Modules::maxLevelItem;
  velgrim::SaveProfile(Modules::gameGuide, Modules::bonusFirst, Modules::clickRate, Modules::totalKey,
                       Modules::totalSkis, Modules::totalHeadStart, Modules::totalCoin, Modules::listSkisUnlock,
                       Modules::codeSkisUse, Modules::levelUpgradePower, Modules::levelUpgradeMagnet,
                       Modules::levelUpgradeRocket, Modules::levelUpgradeXPoint, Modules::levelUpgradeCable,
                       Modules::levelUpgradeSkis);
}

// One run of the game; the runs of a test go side by side (each is a process of its own).
struct AutoplayRun {
  int seed = 0;
  int64_t startCoins = 0;
  scenario::TempDir data, out;
  std::future<scenario::ProgramResult> done;

  void Start() {
    done = std::async(std::launch::async, [this] {
      return scenario::RunProgram("velgrim", {"--headless", "--autoplay", "--seed", std::to_string(seed), "--data-dir",
                                              data.str(), "--frames", std::to_string(kFrames), "--dump-state",
                                              out.file("dump.json")});
    });
  }
  json Dump() {
    const scenario::ProgramResult r = done.get();
    EXPECT_EQ(r.exitCode, 0) << "seed " << seed << ":\n" << r.out;
    return json::parse(scenario::ReadFile(out.file("dump.json")), nullptr, false);
  }
};

void ExpectSane(const json& d, int seed, int64_t startCoins) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  ASSERT_TRUE(d.is_object());
  const int status = d["statusGame"];
  EXPECT_GE(status, 0);
  EXPECT_LE(status, 7);
  for (const char* field : {"scorePlayer", "speedGame"}) {
    ASSERT_TRUE(d[field].is_number()) << field << " is not a number";
    EXPECT_TRUE(std::isfinite(d[field].get<double>())) << field;
  }
  EXPECT_GE(d["scorePlayer"].get<double>(), 0);
  EXPECT_GT(d["speedGame"].get<double>(), 0);
  EXPECT_LE(d["speedGame"].get<double>(), d["maxSpeedGame"].get<double>() + 1e-3);
  EXPECT_GE(d["coinPlayer"].get<int>(), 0);
  EXPECT_GE(d["totalCoin"].get<int64_t>(), startCoins) << "coins are only ever added by runs";
  EXPECT_GE(d["totalKey"].get<int>(), 0);
  EXPECT_LE(d["totalHeadStart"].get<int>(), d["maxHeadstart"].get<int>());
  EXPECT_LE(d["totalScoreBooster"].get<int>(), d["maxScorebooster"].get<int>());
  EXPECT_GE(d["distanceEnemy"].get<int>(), 0);
  EXPECT_LE(d["distanceEnemy"].get<int>(), 2);
  const json& view = d["viewAudit"];
  EXPECT_GT(view["framesAudited"].get<int>(), kFrames / 2) << "the player should have been running";
  EXPECT_EQ(view["framesHeroOutOfView"], 0) << "first at frame " << view["firstHeroOutOfView"];
  EXPECT_EQ(view["framesCameraInScenery"], 0) << "first at frame " << view["firstCameraInScenery"];
}

TEST(AutoplayScenario, RunsOnSeveralSeedsEndCleanlyWithASaneStateAndView) {
  // Fresh installs (the tutorial first) and a seasoned player.
  std::list<AutoplayRun> runs;
  for (int seed : {3, 11}) runs.emplace_back().seed = seed;
  for (int seed : {7, 19}) {
    AutoplayRun& r = runs.emplace_back();
    r.seed = seed;
    r.startCoins = 250000;
    scenario::PrepareData(r.data, SeasonedPlayer);
  }
  for (AutoplayRun& r : runs) r.Start();
  for (AutoplayRun& r : runs) ExpectSane(r.Dump(), r.seed, r.startCoins);
}

}  // namespace
