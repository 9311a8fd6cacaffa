// The real game, headless, played by the built-in player (--autoplay) from the loading screen
// through the main page, runs, the save-me offer and the pages after a run, as `velgrim
// --headless --autoplay` plays it: simulated frames per CPU-second, and heap allocations per
// frame of steady play. Every repetition starts from a fresh install in a fresh world.
//
// Steady play is a frame that starts and ends in a run (status play) once the first run has
// gone on for 10 s (pools, caches and clip states warm). Frames between runs (pages, the main
// page's reset that makes the hero copies) are counted apart.
//
// The first session of a process fills what lives for the process (the store's heap classes,
// lists kept from run to run), so it is played once, unmeasured, before the repetitions; what it
// allocated in its steady play is reported as firstSessionSteadyAllocs.
//
// Counters: allocsPerFrame (steady play, goal 0), allocsBetweenRuns (all other measured
// frames), framesPerCpuSecond (every measured frame), playFrames, runs (started while
// measured), score and coins of the best run, firstSessionSteadyAllocs.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/world.h"

#include "alloc_counter.h"
#include "game_session.h"

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

constexpr int kMeasured = 3600;

// Steps the session through the measured frames; the steady play's allocations.
long SteadyAllocations(velgrim::GameSession& session) {
  long steady = 0;
  for (int i = 0; i < kMeasured; ++i) {
    const bool before = bench::Playing();
    const long allocBefore = bench::Allocations();
    session.Step();
    if (before && bench::Playing()) steady += bench::Allocations() - allocBefore;
  }
  return steady;
}

long FirstSessionSteadyAllocs(const std::filesystem::path& dir) {
  static const long first = [&] {
    std::string error;
    auto session = bench::StartSteadyGame(dir, /*draw=*/false, &error);
    const long n = session ? SteadyAllocations(*session) : -1;
    session.reset();
    std::filesystem::remove_all(dir);
    return n;
  }();
  return first;
}

void BM_AutoplayGame(benchmark::State& state) {
  namespace fs = std::filesystem;
  using velgrim::Modules;
  int repetition = 0;
  const long firstSession =
      FirstSessionSteadyAllocs(fs::temp_directory_path() / ("velgrim-bench-" + std::to_string(getpid()) + "-first"));
  for (auto _ : state) {
    const fs::path dir = fs::temp_directory_path() /
                         ("velgrim-bench-" + std::to_string(getpid()) + "-" + std::to_string(repetition++));
    std::string error;
    auto session = bench::StartSteadyGame(dir, /*draw=*/false, &error);
    if (!session) {
      state.SkipWithError(error.c_str());
      break;
    }
    long steadyAllocs = 0, otherAllocs = 0;
    int playFrames = 0, runs = 0;
    float bestScore = 0;
    int bestCoins = 0;
    bool wasPlaying = true;
    const double cpuBefore = CpuSeconds();
    for (int i = 0; i < kMeasured; ++i) {
      const bool before = bench::Playing();
      const long allocBefore = bench::Allocations();
      session->Step();
      const long allocs = bench::Allocations() - allocBefore;
      const bool after = bench::Playing();
      if (before && after) {
        steadyAllocs += allocs;
        ++playFrames;
      } else {
        otherAllocs += allocs;
      }
      if (after && !wasPlaying) ++runs;
      wasPlaying = after;
      if (Modules::scorePlayer > bestScore) {
        bestScore = Modules::scorePlayer;
        bestCoins = Modules::coinPlayer;
      }
    }
    const double cpu = CpuSeconds() - cpuBefore;
    state.SetIterationTime(cpu);
    session.reset();
    fs::remove_all(dir);
    state.counters["framesPerCpuSecond"] = kMeasured / (cpu > 0 ? cpu : 1e-9);
    state.counters["allocsPerFrame"] = static_cast<double>(steadyAllocs) / (playFrames ? playFrames : 1);
    state.counters["allocsBetweenRuns"] = static_cast<double>(otherAllocs);
    state.counters["playFrames"] = playFrames;
    state.counters["runs"] = runs;
    state.counters["score"] = bestScore;
    state.counters["coins"] = bestCoins;
    state.counters["firstSessionSteadyAllocs"] = static_cast<double>(firstSession);
  }
}
// Time is the processor time of the measured frames alone.
BENCHMARK(BM_AutoplayGame)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
