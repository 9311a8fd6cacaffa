// The autoplay player running the preview scene headless for 60 simulated seconds at 60
// frames per second: simulated frames per CPU-second, and heap allocations per frame once
// the run is in steady state (the first 10 s warm pools, caches and clip states up).
//
// Reported counters: framesPerCpuSecond (goal >= 5000), allocsPerFrame (goal 0), runs
// (runs started: a crash starts a new one), coins and score of the last run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <new>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "engine/store/settings_store.h"
#include "game/runner/run_preview.h"
#include "game/state/modules.h"
#include "game/state/startup.h"

#include "alloc_counter.h"

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_Autoplay60s(benchmark::State& state) {
  std::string error;
  // A throw-away data folder: a fresh install every time.
  const auto dir = std::filesystem::temp_directory_path() / ("velgrim-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  vg::Settings::Open(dir.string(), &error);
  velgrim::RunStartupLoad();
  velgrim::Modules::gameGuide = "NO";  // a player who has done the tutorial
  velgrim::SetRunnerAutoplay(true);
  velgrim::RegisterRunPreviewScene();
  constexpr float kFrame = 1.0f / 60;
  constexpr int kWarm = 600, kMeasured = 3000;
  for (auto _ : state) {
    vg::Random::Seed(2024);
    vg::World world;
    world.AddSubsystem<vg::Input>(480, 800);
    world.AddSubsystem<vg::PhysicsWorld>();
    world.AddSubsystem<vg::Renderer>();  // no graphics: particles still advance
    world.LoadScene("RunPreview");
    for (int i = 0; i < kWarm; ++i) world.Step(kFrame);
    const long allocBefore = bench::Allocations();
    const double cpuBefore = CpuSeconds();
    for (int i = 0; i < kMeasured; ++i) world.Step(kFrame);
    const double cpu = CpuSeconds() - cpuBefore;
    const long allocs = bench::Allocations() - allocBefore;
    state.counters["framesPerCpuSecond"] = static_cast<double>(kMeasured) / (cpu > 0 ? cpu : 1e-9);
    state.counters["allocsPerFrame"] = static_cast<double>(allocs) / kMeasured;
    state.counters["coins"] = velgrim::Modules::coinPlayer;
    state.counters["score"] = velgrim::Modules::scorePlayer;
  }
}
BENCHMARK(BM_Autoplay60s)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
