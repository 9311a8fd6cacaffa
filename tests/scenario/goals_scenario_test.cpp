// The daily mission against the real velgrim-server on loopback, through the real game: the
// first start of the day takes the server's mission on, a run completes it and is paid, a
// second start that day is not offered it again, a start a day later is; with the server
// stopped the dialogs say there is no content and nothing saved is lost.
//
// The server serves the day 2025-03-07 of the operators' example files (server/examples/), and
// the game's clock is set with VELGRIM_NOW. The built-in player (--autoplay, seed 7) plays the
// run: on the shipped track it has picked up the mission's three tokens by frame 4000 and is
// still running.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/device/device.h"
#include "flow_scenario.h"
#include "game/scores_fixture.h"

namespace {

using nlohmann::json;
using velgrim::Modules;

constexpr const char* kMission = "STAR3;2025-03-07;0;3;0;250";  // three stars for 250 coins (200 paid)
constexpr const char* kChallenge = "RUN;2025-03-07;RUN;2;1,3";
constexpr const char* kToday = "2025-03-07T12:00:00";
constexpr const char* kTomorrow = "2025-03-08T09:00:00";
constexpr int kStartCoins = 100;

std::string Example(const char* file) { return std::string(VELGRIM_SOURCE_DIR) + "/server/examples/" + file; }

class DataCopy : public scenario::TempDir {
 public:
  explicit DataCopy(const scenario::TempDir& from) {
    std::filesystem::copy(from.str(), str(), std::filesystem::copy_options::recursive);
  }
};

class GoalsScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<velgrim::scorestest::ServerProcess>(
        out.file("server.db"), std::vector<std::string>{"--date", "2025-03-07", "--quiet", "--missions",
                                                        Example("missions.json"), "--challenges",
                                                        Example("challenges.json")});
    ASSERT_TRUE(server->error().empty()) << server->error();
    // A returning player who has played the guide, last the day before.
    vg::Device::SetFixedLocalTime({2025, 3, 6, 20, 0, 0});
    scenario::PrepareData(data, [] {
      Modules::gameGuide = "NO";
      Modules::bonusFirst = 1;
      Modules::clickRate = 1;
      Modules::totalCoin = kStartCoins;
      velgrim::SaveProfile(Modules::gameGuide, Modules::bonusFirst, Modules::clickRate, Modules::totalCoin);
    });
    vg::Device::UseSystemClock();
  }

  // One start of the game on `dir` at the given local time, against `base`.
  json Start(const scenario::TempDir& dir, const char* now, const std::string& base, int frames,
             std::vector<std::string> extra = {}) {
    const std::string dump = out.file("dump" + std::to_string(++starts) + ".json");
    std::vector<std::string> args = {"--headless", "--seed", "7", "--data-dir", dir.str(), "--score-server", base,
                                     "--frames", std::to_string(frames), "--dump-state", dump};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = scenario::RunProgram("velgrim", args,
                                  std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VELGRIM_NOW=") + now);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return json::parse(scenario::ReadFile(dump), nullptr, false);
  }

  scenario::TempDir data, out;
  std::unique_ptr<velgrim::scorestest::ServerProcess> server;
  int starts = 0;
};

TEST_F(GoalsScenario, AMissionIsTakenOnCompletedPaidAndOfferedAgainOnlyTheNextDay) {
  // The first start of the day asks the server and takes both goals on.
  json first = Start(data, kToday, server->base(), 600);
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first["dataMissionsUse"], kMission);
  EXPECT_EQ(first["dataChallengeUse"], kChallenge);
  EXPECT_EQ(first["goals"]["missions"]["shown"], "active");
  EXPECT_EQ(first["goals"]["missions"]["badge"], true);
  EXPECT_EQ(first["newMissions"], true);

  // A run: the mission's tokens lie on the track and the built-in player picks them up.
  json run = Start(data, kToday, server->base(), 4000, {"--autoplay"});
  ASSERT_TRUE(run.is_object());
  ASSERT_EQ(run["statusGame"], 2) << "the run should still be going";
  EXPECT_EQ(run["runItemMissions"], 3);
  EXPECT_EQ(run["totalItemMissions"], 3);
  EXPECT_EQ(run["goals"]["rewardsPaid"].at(0), json::array({0, 200}));
  EXPECT_EQ(run["totalCoin"], kStartCoins + 200) << "the reward, and no run over yet to add its coins";
  EXPECT_EQ(run["dataMissionsOld"], kMission);
  EXPECT_EQ(run["dataMissionsUse"], "");
  EXPECT_EQ(run["newMissions"], false);

  // Started again the same day, with the server offering the same mission: not again.
  json again = Start(data, kToday, server->base(), 600);
  EXPECT_EQ(again["dataMissionsOld"], kMission) << "the completion was saved";
  EXPECT_EQ(again["dataMissionsUse"], "");
  EXPECT_EQ(again["goals"]["missions"]["shown"], "noContent");
  EXPECT_EQ(again["totalCoin"], run["totalCoin"]);

  // A day later the server still serves that mission: a new day takes it on again.
  DataCopy nextDay(data);
  json tomorrow = Start(nextDay, kTomorrow, server->base(), 600);
  EXPECT_EQ(tomorrow["newMissions"], true);
  EXPECT_EQ(tomorrow["dataMissionsUse"], kMission);
  EXPECT_EQ(tomorrow["goals"]["missions"]["shown"], "active");

  // The server stopped: the dialogs have nothing to show, and nothing saved is lost.
  const std::string down = server->base();
  server.reset();
  for (const char* dialog : {"Missions", "Challenges"}) {
    SCOPED_TRACE(dialog);
    DataCopy copy(data);
    json offline = Start(copy, kToday, down, 600, {"--open", dialog});
    EXPECT_EQ(offline["flow"]["dialogs"], json::array({dialog}));
    EXPECT_EQ(offline["goals"]["missions"]["shown"], "noContent");
    EXPECT_EQ(offline["dataMissionsOld"], kMission);
    EXPECT_EQ(offline["totalCoin"], run["totalCoin"]);
    // The challenge is still on from the first start, or was spelt in the run: kept either way.
    EXPECT_EQ(offline["dataChallengeUse"], run["dataChallengeUse"]);
    EXPECT_EQ(offline["dataChallengeOld"], run["dataChallengeOld"]);
  }
  // The mission taken on the next day stays on, as saved.
  json offlineTomorrow = Start(nextDay, kTomorrow, down, 600, {"--open", "Missions"});
  EXPECT_EQ(offlineTomorrow["goals"]["missions"]["shown"], "active");
  EXPECT_EQ(offlineTomorrow["dataMissionsUse"], kMission);
}

}  // namespace
