// A frame of the economy's 3D pages once they are up: the characters page (its preview
// turning, seven live thumbnails following their cards) and the mystery box waiting to be
// tapped, beside the bare main page they open over. The cost per frame without drawing, and
// the allocations a frame makes: the pages add none to the main page's.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/input_bridge.h"
#include "game/flow/main_page_ui.h"
#include "game/runner/character_body.h"
#include "game/state/modules.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen_stack.h"

namespace {

void PageFrames(benchmark::State& state, const char* page) {
  velgrim::Modules::ResetToInitialValues();
  velgrim::AllLanguages::EnsureBuilt();
  vg::World world;
  world.MakeCurrent();
  auto* input = world.AddSubsystem<vg::Input>(480, 800);
  world.AddSubsystem<vg::ui::InputBridge>(world, *input);
  velgrim::RegisterRunnerTemplates(world);
  velgrim::BuildMainPage(world);
  world.Step(0);
  if (*page) velgrim::ScreenStack::Current()->Open(page);
  // Its models are made one per physics step; then it only moves them.
  for (int i = 0; i < 60; ++i) world.Step(1.0f / 60);
  constexpr int kCounted = 600;
  const long before = bench::Allocations();
  for (int i = 0; i < kCounted; ++i) world.Step(1.0f / 60);
  const long allocations = bench::Allocations() - before;
  for (auto _ : state) world.Step(1.0f / 60);
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / kCounted;
}

void BM_CharactersPageFrame(benchmark::State& state) { PageFrames(state, "Characters"); }
void BM_MysteryBoxPageFrame(benchmark::State& state) { PageFrames(state, "MysteryBox"); }
void BM_MainPageFrame(benchmark::State& state) { PageFrames(state, ""); }
BENCHMARK(BM_MainPageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharactersPageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MysteryBoxPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
