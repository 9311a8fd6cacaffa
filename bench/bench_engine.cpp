// Per-frame cost of the component model: dispatching Update/LateUpdate/FixedUpdate
// to many components, as a scene full of track objects does every frame.
#include <benchmark/benchmark.h>

#include "engine/core/world.h"

namespace {

struct Spinner : vg::Component {
  float angle = 0;
  void Update() override { angle += vg::Time().deltaTime; }
};

struct Idle : vg::Component {};

void BM_FrameDispatch(benchmark::State& state) {
  vg::World world;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n / 10; ++i) {
    vg::Object* o = world.CreateObject("o");
    for (int k = 0; k < 5; ++k) o->AddComponent<Spinner>();
    for (int k = 0; k < 5; ++k) o->AddComponent<Idle>();
  }
  world.Step(1.0f / 60.0f);
  for (auto _ : state) world.Step(1.0f / 60.0f);
  state.counters["components"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameDispatch)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Same population, but nine in ten objects hidden (a pool): hidden ones must be cheap.
void BM_FrameDispatchMostlyHidden(benchmark::State& state) {
  vg::World world;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n / 10; ++i) {
    vg::Object* o = world.CreateObject("o");
    for (int k = 0; k < 10; ++k) o->AddComponent<Spinner>();
    if (i % 10 != 0) o->SetActive(false);
  }
  world.Step(1.0f / 60.0f);
  for (auto _ : state) world.Step(1.0f / 60.0f);
  state.counters["components"] = n;
}
BENCHMARK(BM_FrameDispatchMostlyHidden)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
