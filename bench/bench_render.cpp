// Frame cost of the renderer on llvmpipe, headless at 480 x 800: a city track of 300 lit,
// fogged, bent meshes with a blob shadow and particles, under a full 2D overlay of several
// hundred quads and a few thousand glyph quads from a one-channel atlas.
//
//   bench_render                      Google Benchmark run: fps and heap allocations per frame
//   bench_render --png FILE [--frame N] [--no-overlay]   write a picture of the scene and exit
//
// Figures: `fps` counts whole frames per second of wall time (World::Step, drawing included),
// p50_ms / p99_ms the frame times; `allocs_per_frame` counts every heap allocation (malloc,
// calloc, realloc, new: Mesa's too) inside the timed frames; cpu_ms the processor time of all
// threads per frame. The "finish" variants wait for llvmpipe at the end of every frame (as a
// window's swap does); "pipelined" lets it overlap with the next one. The game_* variants are
// the real game in steady play; the others a synthetic city under a heavy interface.
// Run it on two cores as a 2-core machine would: LP_NUM_THREADS=2 taskset -c 0,1 bench_render
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include <unistd.h>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/platform/graphics_device.h"
#include "engine/platform/platform.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/overlay.h"
#include "engine/render/renderer.h"
#include "engine/render/textures.h"
#include "engine/scene3d/particles.h"
#include "engine/scene3d/scene3d.h"

#include "alloc_counter.h"
#include "game_session.h"

namespace {

using namespace vg;

constexpr int kWidth = 480, kHeight = 800;
constexpr float kTrackLength = 200;

// Moves the track towards the camera and wraps it round, like the endless chain does.
class Scroller : public Component {
 public:
  float speed = 12;
  std::vector<Object*> pieces;
  void Update() override {
    const float dz = speed * world().time.deltaTime;
    for (Object* o : pieces) {
      Vec3& p = o->transform.localPosition;
      p.z -= dz;
      if (p.z < -15) p.z += kTrackLength;
    }
  }
};

class Spinner : public Component {
 public:
  float degreesPerSecond = 180;
  void Update() override { transform().Rotate({0, degreesPerSecond * world().time.deltaTime, 0}); }
};

// Slow drift of the bend, as the game's bending controller does.
class BendDrift : public Component {
 public:
  void Update() override {
    const float t = static_cast<float>(world().time.time);
    Renderer::SetBend(1.5f * std::sin(t * 0.3f), 1.2f + 0.6f * std::sin(t * 0.2f), 8, 8);
  }
};

// A head-up display as heavy as the game's busiest page.
class Hud : public Overlay2D {
 public:
  explicit Hud(TextureId atlas) : atlas_(atlas) {}
  int quads = 0, glyphs = 0;
  void Draw2D(DrawList2D& dl, Vec2 size) override {
    quads = glyphs = 0;
    const float w = size.x;
    auto quad = [&](Rect r, Color c) {
      dl.AddQuad(r, {0, 0, 1, 1}, c);
      ++quads;
    };
    // Bars and buttons.
    quad({0, 0, w, 64}, {0, 0, 0, 0.45f});
    quad({0, size.y - 96, w, 96}, {0, 0, 0, 0.45f});
    for (int i = 0; i < 4; ++i) quad({16 + i * 116.0f, size.y - 84, 100, 72}, {0.2f, 0.5f, 0.9f, 0.85f});
    // Icons: coins, power-up timers, list rows.
    for (int i = 0; i < 400; ++i) {
      const float x = static_cast<float>((i * 53) % 440), y = 70 + static_cast<float>((i * 37) % 600);
      quad({x, y, 22, 22}, {1, 0.85f, 0.2f, 0.7f});
    }
    // A scrolled list clipped to its panel.
    dl.PushClip({20, 120, w - 40, 480});
    for (int i = 0; i < 12; ++i) quad({20, 100 + i * 46.0f, w - 40, 40}, {1, 1, 1, 0.12f});
    dl.PopClip();
    // Lines of text from the one-channel atlas (16 x 16 cells of 16 x 16 pixels).
    const Color ink{1, 1, 1, 1};
    int n = 0;
    for (int line = 0; n < 3000; ++line) {
      const float y = 8 + static_cast<float>(line % 56) * 14.0f;
      quad({2, y + 2, 8, 8}, {0.3f, 1, 0.4f, 1});  // a bullet between runs of text
      for (int c = 0; c < 46 && n < 3000; ++c, ++n) {
        // Glyphs drawn at their own pixel size on whole pixels, as laid-out text is.
        const int g = (line * 31 + c * 7) % 256;
        const Rect uv{((g % 16) * 16 + 3) / 256.0f, ((g / 16) * 16 + 2) / 256.0f, 10 / 256.0f, 13 / 256.0f};
        dl.AddQuad({12 + c * 10.0f, y, 10, 13}, uv, ink, atlas_, true);
        ++glyphs;
      }
    }
  }

 private:
  TextureId atlas_;
};

TextureId MakeGlyphAtlas() {
  Image img(256, 256, 1);
  // Full coverage in the top-right texel, as the engine's glyph atlas keeps it for plain quads.
  for (int y = 0; y < 2; ++y)
    for (int x = 254; x < 256; ++x) img.Row(y)[x] = 255;
  Pcg32 rng(5, 9);
  for (int cell = 0; cell < 256; ++cell) {
    const int cx = (cell % 16) * 16, cy = (cell / 16) * 16;
    // A few strokes per cell, like letters.
    for (int s = 0; s < 3; ++s) {
      const int x0 = 3 + rng.Range(0, 8), y0 = 2 + rng.Range(0, 10);
      const bool vertical = rng.Range(0, 2) == 0;
      for (int k = 0; k < 8; ++k)
        for (int t = 0; t < 2; ++t) {
          const int x = vertical ? x0 + t : std::min(13, x0 + k), y = vertical ? std::min(13, y0 + k) : y0 + t;
          img.Row(cy + y)[cx + x] = 255;
        }
    }
  }
  return TextureRegistry::Get().Create(std::move(img), true);
}

TextureId MakeStripes() {
  Image img(64, 64, 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = img.Row(y) + x * 4;
      const bool line = (x < 3 || x > 60) || ((y / 16) % 2 == 0 && x > 30 && x < 34);
      const uint8_t v = line ? 235 : static_cast<uint8_t>(90 + ((x * 7 + y * 13) % 11));
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  return TextureRegistry::Get().Create(std::move(img), true, true);
}

struct Scene {
  std::unique_ptr<Platform> platform;
  World world;
  Renderer* renderer = nullptr;
  std::unique_ptr<Hud> hud;
  int meshes = 0;

  struct Parts {
    bool view3d;
    bool overlay;
  };

  explicit Scene(HeadlessGraphics graphics, Parts parts = {true, true}) {
    PlatformOptions o;
    o.headless = true;
    o.width = kWidth;
    o.height = kHeight;
    o.headlessGraphics = graphics;
    o.drawEveryFrame = true;
    std::string error;
    platform = Platform::Create(o, &error);
    if (!platform) {
      std::fprintf(stderr, "bench_render: %s\n", error.c_str());
      std::exit(1);
    }
    renderer = &platform->Attach(world);
    Build();
    hud = std::make_unique<Hud>(MakeGlyphAtlas());
    if (parts.overlay) renderer->AddOverlay(hud.get());
    if (!parts.view3d) world.Find("camera")->SetActive(false);
  }
  ~Scene() {
    renderer->RemoveOverlay(hud.get());
  }

  Object* Add(Object* parent, const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& mat, Vec3 pos,
              Vec3 euler = {}) {
    Object* o = world.CreateObject("m", parent);
    o->transform.localPosition = pos;
    o->transform.SetLocalEulerAngles(euler);
    o->AddComponent<MeshRenderer>(mesh, mat);
    ++meshes;
    return o;
  }

  void Build() {
    Random::Seed(1);
    Pcg32 rng(3, 4);
    RenderSettings& rs = RenderSettings::Get();
    rs = RenderSettings{};
    rs.fog = {true, {0.78f, 0.86f, 0.95f, 1}, 40, 130};
    rs.sky.top = {0.3f, 0.5f, 0.88f, 1};
    rs.sky.horizon = rs.fog.color;

    Object* cam = world.CreateObject("camera");
    cam->transform.localPosition = {0, 4.2f, -7};
    cam->transform.SetLocalEulerAngles({12, 0, 0});
    Camera* c = cam->AddComponent<Camera>();
    c->farClip = 200;
    Object* sun = world.CreateObject("sun");
    sun->transform.SetLocalEulerAngles({55, -35, 0});
    sun->AddComponent<Light>()->intensity = 0.8f;
    world.CreateObject("bend")->AddComponent<BendDrift>();

    auto mat = [](Color col) { return Material::Create(col); };
    auto road = Material::Create(Color::White(), MakeStripes());
    road->textureScale = {3, 1};
    auto walk = mat({0.62f, 0.6f, 0.58f});
    auto rail = mat({0.35f, 0.3f, 0.28f});
    const std::shared_ptr<Material> walls[] = {mat({0.85f, 0.55f, 0.4f}), mat({0.55f, 0.7f, 0.85f}),
                                               mat({0.9f, 0.82f, 0.55f}), mat({0.6f, 0.8f, 0.6f})};
    auto window = mat({0.2f, 0.25f, 0.35f});
    window->emission = {0.05f, 0.08f, 0.12f};
    auto barrierRed = mat({0.85f, 0.15f, 0.12f});
    auto barrierWhite = mat({0.95f, 0.95f, 0.92f});
    auto coin = mat({1, 0.8f, 0.15f});
    coin->emission = {0.35f, 0.25f, 0.0f};
    auto trainBody = mat({0.25f, 0.45f, 0.75f});
    auto lampPost = mat({0.2f, 0.2f, 0.22f});
    auto lampHead = mat({1, 1, 0.85f});
    lampHead->emission = {0.8f, 0.75f, 0.5f};
    auto leaves = mat({0.3f, 0.62f, 0.3f});
    auto hero = mat({0.95f, 0.45f, 0.2f});

    auto plane = Mesh::Plane(9, 20);
    auto sidewalk = Mesh::Box({3, 0.3f, 20});
    auto railMesh = Mesh::Box({0.15f, 0.15f, 20});
    auto building = Mesh::BevelBox({6, 1, 8}, 0.15f);
    auto windowRow = Mesh::Box({6.05f, 0.5f, 6});
    auto roof = Mesh::Box({5.6f, 0.3f, 7.6f});
    auto barrier = Mesh::BevelBox({2.4f, 1.1f, 0.3f}, 0.05f);
    auto barrierStripe = Mesh::Box({2.45f, 0.25f, 0.32f});
    auto coinMesh = Mesh::Cylinder(0.35f, 0.08f, 16);
    auto post = Mesh::Cylinder(0.08f, 4, 8);
    auto head = Mesh::Sphere(0.25f, 12, 8);
    auto trunk = Mesh::Cylinder(0.15f, 1.5f, 8);
    auto crown = Mesh::Sphere(1, 12, 8);
    auto train = Mesh::Extrude({{-1.3f, 0}, {1.3f, 0}, {1.3f, 2.6f}, {0.9f, 3.1f}, {-0.9f, 3.1f}, {-1.3f, 2.6f}}, 14);

    Object* track = world.CreateObject("track");
    Scroller* scroller = track->AddComponent<Scroller>();
    const int segments = int(kTrackLength / 20);
    for (int s = 0; s < segments; ++s) {
      Object* seg = world.CreateObject("segment", track);
      seg->transform.localPosition = {0, 0, s * 20.0f + 10};
      scroller->pieces.push_back(seg);
      Add(seg, plane, road, {0, 0, 0});
      Add(seg, sidewalk, walk, {-6, 0.15f, 0});
      Add(seg, sidewalk, walk, {6, 0.15f, 0});
      for (float x : {-3.0f, 0.0f, 3.0f}) Add(seg, railMesh, rail, {x, 0.07f, 0});
      for (int side = -1; side <= 1; side += 2) {
        const float h = rng.Range(6.0f, 16.0f);
        Object* b = Add(seg, building, walls[rng.Range(0, 4)], {side * 11.0f, h / 2, 0});
        b->transform.localScale = {1, h, 2.2f};
        Add(seg, windowRow, window, {side * 11.0f, h * 0.6f, 0});
        Add(seg, roof, rail, {side * 11.0f, h + 0.15f, 0});
      }
      // Barriers, coins and trains in the lanes.
      const float lane = (rng.Range(0, 3) - 1) * 3.0f;
      Add(seg, barrier, barrierWhite, {lane, 0.55f, -4});
      Add(seg, barrierStripe, barrierRed, {lane, 0.75f, -4});
      for (int k = 0; k < 8; ++k) {
        Object* co = Add(seg, coinMesh, coin, {-lane, 0.8f, -8 + k * 2.0f}, {0, 0, 90});
        co->AddComponent<Spinner>();
      }
      if (s % 2 == 1) Add(seg, train, trainBody, {lane == 3 ? -3.0f : 3.0f, 0, 4});
      for (int side = -1; side <= 1; side += 2) {
        Add(seg, post, lampPost, {side * 7.0f, 2, 5});
        Add(seg, head, lampHead, {side * 7.0f, 4.1f, 5});
        Add(seg, trunk, lampPost, {side * 7.5f, 0.75f, -5});
        Add(seg, crown, leaves, {side * 7.5f, 2.2f, -5});
      }
    }
    // The hero, its shadow and sparkles.
    Object* h = Add(nullptr, Mesh::Capsule(0.45f, 1.8f), hero, {0, 0.9f, 0});
    BlobShadow* shadow = h->AddComponent<BlobShadow>();
    shadow->caster = h;
    shadow->width = 1.4f;
    shadow->length = 1.8f;
    for (int i = 0; i < 2; ++i) {
      Object* fx = world.CreateObject("sparkle");
      fx->transform.localPosition = {i == 0 ? -3.0f : 3.0f, 1, 12};
      ParticleSystem* ps = fx->AddComponent<ParticleSystem>();
      ps->emissionRate = 60;
      ps->lifetime = {0.6f, 1.2f};
      ps->speed = {1, 3};
      ps->size = {0.15f, 0.3f};
      ps->gravity = 0.3f;
      ps->additive = true;
      ps->startColor = {1, 0.85f, 0.3f, 1};
      ps->maxParticles = 120;
    }
  }

  void Step() { world.Step(1.0f / 60); }
};

// Frame times of the timed frames, wall clock, kept without allocating.
class FrameTimes {
 public:
  FrameTimes() { ms_.reserve(1 << 16); }
  void Add(double ms) {
    if (ms_.size() < ms_.capacity()) ms_.push_back(ms);
  }
  double Percentile(double p) {
    if (ms_.empty()) return 0;
    std::sort(ms_.begin(), ms_.end());
    return ms_[std::min(ms_.size() - 1, static_cast<size_t>(p / 100 * static_cast<double>(ms_.size() - 1) + 0.5))];
  }
  void Report(benchmark::State& state) {
    state.counters["p50_ms"] = Percentile(50);
    state.counters["p99_ms"] = Percentile(99);
  }

 private:
  std::vector<double> ms_;
};

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);  // every thread of the process: ours and llvmpipe's
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_Frame(benchmark::State& state, HeadlessGraphics graphics, bool finishEachFrame, Scene::Parts parts) {
  Scene scene(graphics, parts);
  GraphicsDevice* dev = scene.renderer->device();
  // Steady state: particles at their usual count, buffers grown, every driver variant built.
  for (int i = 0; i < 150; ++i) scene.Step();
  if (dev) dev->Finish();
  FrameTimes times;
  const double cpuStart = CpuSeconds();
  const long allocBefore = bench::Allocations();
  for (auto _ : state) {
    const double t0 = Now();
    scene.Step();
    if (finishEachFrame && dev) dev->Finish();
    times.Add(Now() - t0);
  }
  if (dev) dev->Finish();
  const long allocs = bench::Allocations() - allocBefore;
  const double cpuPerFrame = (CpuSeconds() - cpuStart) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  const RenderStats& st = scene.renderer->stats();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  times.Report(state);
  // Processor time of all threads per frame: steady on a shared machine, and 2 / it is the
  // frame rate 2 fully used cores could reach.
  state.counters["cpu_ms"] = cpuPerFrame * 1e3;
  state.counters["meshes"] = scene.meshes;
  state.counters["drawn"] = st.meshesDrawn;
  state.counters["draw_calls"] = st.drawCalls;
  state.counters["triangles"] = st.triangles;
  state.counters["quads2d"] = scene.hud->quads;
  state.counters["glyphs"] = scene.hud->glyphs;
  state.counters["particles"] = st.particles;
}

BENCHMARK_CAPTURE(BM_Frame, pipelined, HeadlessGraphics::Always, false, Scene::Parts{true, true})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(BM_Frame, finish, HeadlessGraphics::Always, true, Scene::Parts{true, true})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
// Each half alone, to see where a frame goes.
BENCHMARK_CAPTURE(BM_Frame, only_3d, HeadlessGraphics::Always, false, Scene::Parts{true, false})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(BM_Frame, only_overlay, HeadlessGraphics::Always, false, Scene::Parts{false, true})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
// The real game, played by the built-in player, drawn every frame: steady play once the first
// run has gone on for 10 s. "finish" waits for llvmpipe at the end of every frame, as a window's
// swap does; the frame time is then all a frame costs.
void BM_GameFrame(benchmark::State& state, bool finishEachFrame) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("velgrim-bench-render-" + std::to_string(getpid()));
  std::string error;
  auto session = bench::StartSteadyGame(dir, /*draw=*/true, &error);
  if (!session) {
    state.SkipWithError(error.c_str());
    return;
  }
  GraphicsDevice* dev = session->renderer().device();
  if (!dev) {
    state.SkipWithError("no graphics");
    return;
  }
  dev->Finish();
  FrameTimes times;
  const double cpuStart = CpuSeconds();
  const long allocBefore = bench::Allocations();
  for (auto _ : state) {
    const double t0 = Now();
    session->Step();
    if (finishEachFrame) dev->Finish();
    times.Add(Now() - t0);
  }
  dev->Finish();
  const double frames = static_cast<double>(std::max<int64_t>(1, state.iterations()));
  const RenderStats& st = session->renderer().stats();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = (CpuSeconds() - cpuStart) / frames * 1e3;
  state.counters["allocs_per_frame"] = static_cast<double>(bench::Allocations() - allocBefore) / frames;
  state.counters["draw_calls"] = st.drawCalls;
  state.counters["triangles"] = st.triangles;
  times.Report(state);
  session.reset();
  fs::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_GameFrame, game_finish, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK_CAPTURE(BM_GameFrame, game_pipelined, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The same world with nothing drawn: what a headless run without pictures pays.
BENCHMARK_CAPTURE(BM_Frame, no_graphics, HeadlessGraphics::Never, false, Scene::Parts{true, true})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      const std::string path = argv[i + 1];
      int frames = 90;
      for (int k = 1; k + 1 < argc; ++k)
        if (std::strcmp(argv[k], "--frame") == 0) frames = std::max(1, std::atoi(argv[k + 1]));
      Scene scene(HeadlessGraphics::Always);
      for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--no-overlay") == 0) scene.renderer->RemoveOverlay(scene.hud.get());
      scene.renderer->RequestScreenshot(path, frames);
      for (int f = 0; f < frames; ++f) scene.Step();
      return scene.renderer->screenshotDone() ? 0 : 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
