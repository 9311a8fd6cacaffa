// Text layout costs: a label laid out again every frame (cache hit), text that changes every frame
// (a score counter: a miss with warm scratch), each language, and emitting quads into a draw list.
// "allocs" counts heap allocations per iteration: the steady-state frame must show 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/text/text.h"

#include "alloc_counter.h"

using namespace vg;

namespace {

const char* const kNote =
    "While running, you will see different items on your way. Pick them up, if you collect the "
    "<color=green>neccessary number</color>, you will be rewarded with the gift as shown above.";

struct Lang {
  const char* code;
  const char* text;
};
const Lang kLangs[] = {
    {"EN", "Tap to play"},         {"RU", "Побежали!"},       {"FR", "Appuyez pour jouer"},
    {"DE", "Tippen sie spielen"},  {"ES", "Toque para jugar"}, {"PT", "Toque para jogar"},
    {"SA", "انقر للعب"},           {"JP", "タップして 再生する"}, {"KR", "재생하려면 탭하세요"},
    {"CN", "点击播放"},            {"VN", "Táp để chơi"},
};

bool Ready() {
  static bool ok = [] {
    auto t0 = std::chrono::steady_clock::now();
    std::string error;
    bool r = TextEngine::Get().Init(&error);
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!r) std::fprintf(stderr, "%s\n", error.c_str());
    else std::fprintf(stderr, "text engine start-up (find and open all faces): %.1f ms\n", ms);
    return r;
  }();
  return ok;
}

void CountAllocations(benchmark::State& state, size_t before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::Allocations() - before),
                                                benchmark::Counter::kAvgIterations);
}

void BM_LayoutSameTextAgain(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("fonts missing");
  TextStyle style;
  style.size = 22;
  TextLayoutResult out;
  TextEngine::Get().Layout(style, kNote, 300, 200, out);  // first layout fills cache and atlas
  const size_t before = bench::Allocations();
  for (auto _ : state) {
    TextEngine::Get().Layout(style, kNote, 300, 200, out);
    benchmark::DoNotOptimize(out.quads.data());
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_LayoutSameTextAgain);

// A score that changes every frame: every call is a new text, the cache entry recycled.
void BM_LayoutChangingScore(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("fonts missing");
  TextStyle style;
  style.font = {"title", "EN"};
  style.size = 40;
  style.halign = HAlign::Right;
  TextLayoutResult out;
  char buf[32];
  int score = 100000;
  for (int i = 0; i < 2000; ++i) {  // warm: every digit rendered, cache full, scratch grown
    std::snprintf(buf, sizeof buf, "%d", score++);
    TextEngine::Get().Layout(style, buf, 200, 50, out);
  }
  const size_t before = bench::Allocations();
  for (auto _ : state) {
    std::snprintf(buf, sizeof buf, "%d", score++);
    TextEngine::Get().Layout(style, buf, 200, 50, out);
    benchmark::DoNotOptimize(out.quads.data());
  }
  CountAllocations(state, before);
}
BENCHMARK(BM_LayoutChangingScore);

// Full layout (shaping, bidi, breaking) of a long wrapped note, uncached: the box changes each time.
// The box is wider than the text for the languages, so only the cache key changes.
void BM_LayoutNoteUncached(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("fonts missing");
  TextStyle style;
  style.size = 20;
  style.bestFit = state.range(0) != 0;  // with best fit the box is too small for 20 px
  const float h = style.bestFit ? 70 : 200;
  TextLayoutResult out;
  float w = 250;
  for (int i = 0; i < 20000; ++i) {
    w = w >= 350 ? 250 : w + 0.01f;
    TextEngine::Get().Layout(style, kNote, w, h, out);
  }
  const size_t before = bench::Allocations();
  for (auto _ : state) {
    w = w >= 350 ? 250 : w + 0.01f;  // 10000 boxes: far more than the cache holds
    TextEngine::Get().Layout(style, kNote, w, h, out);
    benchmark::DoNotOptimize(out.quads.data());
  }
  CountAllocations(state, before);
  state.counters["size"] = out.usedSize;
}
BENCHMARK(BM_LayoutNoteUncached)->Arg(0)->Arg(1)->ArgName("bestFit");

void BM_LayoutLanguageUncached(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("fonts missing");
  const Lang& lang = kLangs[state.range(0)];
  TextStyle style;
  style.font = {"title", lang.code};
  style.size = 32;
  TextLayoutResult out;
  float w = 400;
  for (auto _ : state) {
    w = w >= 500 ? 400 : w + 0.01f;
    TextEngine::Get().Layout(style, lang.text, w, 0, out);
    benchmark::DoNotOptimize(out.quads.data());
  }
  state.SetLabel(lang.code);
}
BENCHMARK(BM_LayoutLanguageUncached)->DenseRange(0, 10);

void BM_Emit(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("fonts missing");
  TextStyle style;
  style.size = 22;
  TextLayoutResult out;
  TextEngine::Get().Layout(style, kNote, 300, 200, out);
  DrawList2D list;
  TextEngine::Emit(out, {10, 10}, 1, list);
  const size_t before = bench::Allocations();
  for (auto _ : state) {
    list.Clear();
    TextEngine::Emit(out, {10, 10}, 0.8f, list);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  CountAllocations(state, before);
  state.counters["quads"] = static_cast<double>(out.quads.size());
}
BENCHMARK(BM_Emit);

}  // namespace

BENCHMARK_MAIN();
