// Publishing an event to the listeners of a scene, as the run does several times a frame
// (coins, score, multiplier): the cost per publish and the allocations it makes (none).
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "engine/core/world.h"

namespace {

struct CoinsChanged {
  int coins;
};
struct Unheard {};

struct CoinText : vg::Component {
  int shown = 0;
  void Awake() override {
    Listen<CoinsChanged>([this](const CoinsChanged& e) { shown = e.coins; });
  }
};

void BM_PublishToListeners(benchmark::State& state) {
  vg::World world;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) world.CreateObject("text")->AddComponent<CoinText>();
  world.events().Publish(CoinsChanged{0});
  int coins = 0;
  // Counted over a fixed number of publishes, outside the timing loop, whose own bookkeeping
  // may allocate.
  constexpr int kCounted = 10000;
  const long before = bench::Allocations();
  for (int i = 0; i < kCounted; ++i) {
    world.events().Publish(CoinsChanged{++coins});
    world.events().Publish(Unheard{});
  }
  const long allocations = bench::Allocations() - before;
  for (auto _ : state) {
    world.events().Publish(CoinsChanged{++coins});
    world.events().Publish(Unheard{});
  }
  state.counters["listeners"] = n;
  state.counters["allocs_per_publish"] = static_cast<double>(allocations) / (2.0 * kCounted);
}
BENCHMARK(BM_PublishToListeners)->Arg(1)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
