// What recording a gameplay video costs the game: the autoplay preview run drawn every frame
// at 480 x 800 (headless, llvmpipe), paced at 60 frames a second of real time as a window
// is, with and without the desktop recorder (frames read back through the pixel-pack ring,
// H.264 on its worker, frames dropped when it falls behind).
//
// Reported counters, per variant: p50Ms, p99Ms, maxMs of the frame (Step plus the GPU
// finishing it), framesOver16ms (goal 0), allocsPerFrame over the measured frames, and for
// the recording the frames encoded and dropped.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/graphics_device.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/store/settings_store.h"
#include "game/runner/run_preview.h"
#include "game/services/desktop_video_recorder.h"
#include "game/state/modules.h"
#include "game/state/startup.h"

#include "alloc_counter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

void BM_RunFrames(benchmark::State& state, bool record) {
  const fs::path dir = fs::temp_directory_path() / ("velgrim-bench-record-" + std::to_string(getpid()));
  fs::remove_all(dir);
  std::string error;
  vg::Settings::Open(dir.string(), &error);
  velgrim::SetRunnerAutoplay(true);
  velgrim::RegisterRunPreviewScene();
  constexpr int kWarm = 120, kMeasured = 600;  // 2 s to settle, 10 s measured
  for (auto _ : state) {
    // Each world builds its own pools: the record must not point at the last one's.
    velgrim::Modules::ResetToInitialValues();
    velgrim::RunStartupLoad();
    velgrim::Modules::gameGuide = "NO";
    vg::PlatformOptions o;
    o.headless = true;
    o.headlessGraphics = vg::HeadlessGraphics::Always;
    o.drawEveryFrame = true;
    auto platform = vg::Platform::Create(o, &error);
    if (!platform) {
      state.SkipWithError(error.c_str());
      return;
    }
    vg::Random::Seed(2024);
    vg::World world;
    vg::Renderer& renderer = platform->Attach(world);
    world.AddSubsystem<vg::Input>(480, 800);
    world.AddSubsystem<vg::PhysicsWorld>();
    world.LoadScene("RunPreview");
    velgrim::DesktopVideoOptions vo;
    vo.path = (dir / "bench.mp4").string();
    velgrim::DesktopVideoRecorder recorder(renderer, vo);

    std::vector<double> ms;
    ms.reserve(kMeasured);
    long allocs = 0;
    auto next = Clock::now();
    for (int i = 0; i < kWarm + kMeasured; ++i) {
      if (i == kWarm) {
        if (record) recorder.StartRecording();
        allocs = bench::Allocations();
      }
      const auto t0 = Clock::now();
      world.Step(1.0f / 60);
      renderer.device()->Finish();
      const auto t1 = Clock::now();
      if (i >= kWarm) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    allocs = bench::Allocations() - allocs;
    if (record) recorder.StopRecording();
    recorder.Close();

    state.counters["p50Ms"] = Percentile(ms, 0.50);
    state.counters["p99Ms"] = Percentile(ms, 0.99);
    state.counters["maxMs"] = *std::max_element(ms.begin(), ms.end());
    state.counters["framesOver16ms"] = static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double m) { return m > 16.0; }));
    state.counters["allocsPerFrame"] = static_cast<double>(allocs) / kMeasured;
    if (record && recorder.encoder()) {
      state.counters["encoded"] = static_cast<double>(recorder.encoder()->stats().encoded);
      state.counters["dropped"] = static_cast<double>(recorder.encoder()->stats().dropped);
    }
  }
  vg::Settings::Close();
  fs::remove_all(dir);
}

BENCHMARK_CAPTURE(BM_RunFrames, without_recording, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunFrames, recording, true)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
