// The real game killed with SIGKILL again and again while its built-in player ends runs and
// saves, all on one data folder. After every kill the next start must find the store whole:
// no pair torn, the coin total and the best score never below what an earlier start saw.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "scenario/run_program.h"

namespace {

using Clock = std::chrono::steady_clock;
using scenario::TempDir;

pid_t StartAutoplay(const std::string& dataDir, int seed) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string binary = scenario::BinaryPath("velgrim");
    const std::string seedText = std::to_string(seed);
    std::vector<const char*> argv = {binary.c_str(), "--headless", "--autoplay", "--data-dir", dataDir.c_str(),
                                     "--seed",       seedText.c_str(), nullptr};
    ::execv(binary.c_str(), const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  return pid;
}

// Size and change time of the store and its log: they move whenever the game commits a save.
std::string StoreStamp(const std::string& dir) {
  std::string stamp;
  for (const char* name : {"/settings.db", "/settings.db-wal"}) {
    struct stat st{};
    if (::stat((dir + name).c_str(), &st) == 0)
      stamp += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + ";";
  }
  return stamp;
}

TEST(DurabilityScenario, KilledWhileSavingNeverLosesCoinsOrTheBestScore) {
  TempDir data, out;
  std::mt19937 rng(20240229);
  std::uniform_int_distribution<int> waitMs(100, 1500), afterWriteUs(0, 3000);
  double coins = -1, best = -1;
  int killsDuringSaves = 0;
  int startsThatSaved = 0;
  constexpr int kKills = 24;
  for (int round = 0; round < kKills; ++round) {
    const pid_t pid = StartAutoplay(data.str(), round);
    ASSERT_GT(pid, 0);
    // The next commit of a save after `from`, or false after 20 s.
    auto nextSave = [&](const std::string& from) {
      const auto limit = Clock::now() + std::chrono::seconds(20);
      while (Clock::now() < limit) {
        if (StoreStamp(data.str()) != from) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      return false;
    };
    // Every fourth kill lands in the start-up's own saves; the others let it play a while after
    // starting (however slow the build) and land a few milliseconds into its next save.
    bool saving = nextSave(StoreStamp(data.str()));
    if (round % 4 != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs(rng)));
      saving = nextSave(StoreStamp(data.str()));
    }
    if (saving) std::this_thread::sleep_for(std::chrono::microseconds(afterWriteUs(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the game ended before it was killed";
    killsDuringSaves += saving;

    const std::string dump = out.file("state.json");
    auto r = scenario::RunProgram("velgrim", {"--headless", "--data-dir", data.str(), "--frames", "1", "--dump-state", dump});
    ASSERT_EQ(r.exitCode, 0) << "round " << round << ": " << r.out;
    EXPECT_EQ(r.out.find("protected value"), std::string::npos) << "round " << round << ": " << r.out;
    EXPECT_EQ(r.out.find("store"), std::string::npos) << "round " << round << ": " << r.out;
    auto state = nlohmann::json::parse(scenario::ReadFile(dump), nullptr, false);
    ASSERT_TRUE(state.is_object()) << r.out;
    const double nowCoins = state["totalCoin"].get<double>();
    const double nowBest = state["totalScore"].get<double>();
    EXPECT_GE(nowCoins, coins) << "round " << round << ": the coin total fell back";
    EXPECT_GE(nowBest, best) << "round " << round << ": the best score fell back";
    startsThatSaved += nowCoins > coins && coins >= 0;
    coins = std::max(coins, nowCoins);
    best = std::max(best, nowBest);
  }
  // Not a vacuous pass: runs did end and save between kills, and kills did land on saves.
  EXPECT_GE(startsThatSaved, 2);
  EXPECT_GT(killsDuringSaves, kKills / 2);
  std::printf("%d kills, %d of them during a save; %d starts found more coins; %.0f coins, best %.0f\n", kKills,
              killsDuringSaves, startsThatSaved, coins, best);
}

}  // namespace
