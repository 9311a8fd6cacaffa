// The real game killed with SIGKILL again and again on one data folder while runs end and save:
// the built-in player's long runs, and short runs that crash into the first barrier and reach
// game over within a second. After every kill the next start must find the store whole: no
// pair torn, the coin total and the best score never below what an earlier start saw.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/state/profile.h"
#include "scenario/flow_scenario.h"
#include "scenario/run_program.h"

namespace {

using Clock = std::chrono::steady_clock;
using scenario::TempDir;

// Under AddressSanitizer the game runs several times slower; the store's behaviour under kills
// is the same in every build, so that build kills half as often and keeps CI short.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

pid_t Start(const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string binary = scenario::BinaryPath("velgrim");
    std::vector<const char*> argv = {binary.c_str()};
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  return pid;
}

// Size and change time of the store and its log: they move whenever the game commits a save.
std::string StoreStamp(const std::string& dir) {
  std::string stamp;
  for (const char* name : {"/settings.db", "/settings.db-wal"}) {
    struct stat st {};
    if (::stat((dir + name).c_str(), &st) == 0)
      stamp += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec) + ";";
  }
  return stamp;
}

// Waits for the next commit (true), or gives up after `limit`.
bool NextSave(const std::string& dir, std::chrono::milliseconds limit) {
  const std::string from = StoreStamp(dir);
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (StoreStamp(dir) != from) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

// Waits until nothing has been committed for `quiet`: a burst of saves is over.
void Quiet(const std::string& dir, std::chrono::milliseconds quiet) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < end && NextSave(dir, quiet)) {
  }
}

TEST(DurabilityScenario, KilledWhileSavingNeverLosesCoinsOrTheBestScore) {
  TempDir data, out;
  scenario::PrepareData(data, [] {
    using velgrim::Modules;
    Modules::gameGuide = "NO";  // the short runs crash at once instead of following the tutorial
    Modules::clickRate = 1;
    velgrim::SaveProfile(Modules::gameGuide, Modules::clickRate);
  });
  const std::string crash = scenario::WriteScript(out, "crash.txt", "240 tap 240 560\n");
  std::mt19937 rng(20240229);
  std::uniform_int_distribution<int> playMs(100, 1500), afterSaveUs(0, 3000);
  double coins = -1, best = -1;
  int killsDuringSaves = 0, startsThatSaved = 0;
  constexpr int kRounds = kSanitized ? 16 : 32, kKills = kRounds * 3 / 4;
  for (int round = 0; round < kRounds; ++round) {
    // In turn: a kill during the start-up's own saves; a kill in a long run of the built-in
    // player, a few milliseconds into its next save if one comes soon (or just after it); a
    // kill a few milliseconds into a short run's game-over save; and a short run played to
    // its end.
    const int kind = round % 4;
    if (kind == 3) {
      // A short run played to its end: its saves finish, and the totals move on.
      auto r = scenario::RunProgram("velgrim", {"--headless", "--data-dir", data.str(), "--seed", "7", "--script", crash,
                                                "--frames", "1200"});
      ASSERT_EQ(r.exitCode, 0) << r.out;
    } else {
      const pid_t pid = kind < 2 ? Start({"--headless", "--autoplay", "--data-dir", data.str(), "--seed", std::to_string(round)})
                                 : Start({"--headless", "--data-dir", data.str(), "--seed", "7", "--script", crash});
      ASSERT_GT(pid, 0);
      bool saving = NextSave(data.str(), std::chrono::seconds(20));
      if (kind == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(playMs(rng)));
        saving = NextSave(data.str(), std::chrono::seconds(3));
        // Every other time the saves of that moment are let finish first, so that the built-in
        // player's game overs (and new best scores) also reach the disk now and then.
        if (saving && round % 8 == 5) {
          Quiet(data.str(), std::chrono::milliseconds(300));
          saving = false;
        }
      } else if (kind >= 2) {
        Quiet(data.str(), std::chrono::milliseconds(150));
        saving = NextSave(data.str(), std::chrono::seconds(20));
      }
      if (saving) std::this_thread::sleep_for(std::chrono::microseconds(afterSaveUs(rng)));
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the game ended before it was killed";
      killsDuringSaves += saving;
    }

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
  // Not a vacuous pass: kills did land on saves, and saves did move the totals on.
  EXPECT_GE(killsDuringSaves, kKills / 2);
  EXPECT_GE(startsThatSaved, 1);
  std::printf("%d kills, %d of them during a save; %d starts found more coins; %.0f coins, best %.0f\n", kKills,
              killsDuringSaves, startsThatSaved, coins, best);
}

}  // namespace
