// Frame cost of building a 30-row board with avatars, headless with rendering on llvmpipe at
// 480 x 800: the rows are built in one frame from a board reply, then the 30 avatars (256 x 256
// PNGs from a loopback server, cut to 128 x 128) arrive over the next frames through the score
// client's picture downloads. Every frame is drawn and waited for (glFinish), so its time holds
// the drawing too.
//
//   bench_boards [--rounds N]      rounds of build, downloads and 120 quiet frames, then figures
//   bench_boards --png FILE        a picture of the built board with its avatars, and exit
//
// Figures per round: the building frame (wall time, and processor time of all threads), the
// worst frame until the last avatar showed, the median and the worst of the quiet frames after
// (the same page with nothing happening: what a frame costs on the machine at that moment),
// frames until the last avatar showed, heap allocations (operator new) of the building frame
// and per quiet frame.
// Round 1 also lays out the names' glyphs for the first time; later rounds show the steady
// cost of rebuilding a board that was shown before.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "engine/platform/graphics_device.h"
#include "engine/platform/platform.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/scene3d/scene3d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui.h"
#include "game/scores/board_list.h"
#include "game/scores/score_service_client.h"
#include "game/state/loading/loading_components.h"
#include "game/state/modules.h"
#include "game/ui/all_languages.h"
#include "support/http_responder.h"

namespace {

using namespace vg;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 30;
constexpr int kQuietFrames = 120;

// Avatar i: a face on a coloured ground, 256 x 256, so the crop has work to do.
std::string AvatarPng(int i) {
  Image img(256, 256, 4);
  const uint8_t r = static_cast<uint8_t>(60 + (i * 53) % 190), g = static_cast<uint8_t>(60 + (i * 97) % 190),
                b = static_cast<uint8_t>(60 + (i * 31) % 190);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = img.Row(y) + x * 4;
      const int dx = x - 64, dy = y - 170;
      const bool face = dx * dx + dy * dy < 34 * 34;
      p[0] = face ? 250 : r;
      p[1] = face ? 215 : g;
      p[2] = face ? 180 : b;
      p[3] = 255;
    }
  const std::vector<uint8_t> png = EncodePng(img);
  return std::string(png.begin(), png.end());
}

// Processor time of every thread of the process (ours and llvmpipe's), in milliseconds: steadier
// than wall time on a shared machine.
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-3;
}

struct Page {
  std::unique_ptr<Platform> platform;
  World world;
  Renderer* renderer = nullptr;
  std::unique_ptr<ui::CanvasOverlay> overlay;
  Object* tab = nullptr;
  velgrim::ScoreServiceClient scores;
  ui::ScrollList* list = nullptr;

  Page() {
    PlatformOptions o;
    o.headless = true;
    o.width = 480;
    o.height = 800;
    o.headlessGraphics = HeadlessGraphics::Always;
    o.drawEveryFrame = true;
    std::string error;
    platform = Platform::Create(o, &error);
    if (!platform) {
      std::fprintf(stderr, "bench_boards: %s\n", error.c_str());
      std::exit(1);
    }
    renderer = &platform->Attach(world);
    world.AddSubsystem<WebClientPump>();
    overlay = std::make_unique<ui::CanvasOverlay>(world);
    renderer->AddOverlay(overlay.get());
    World::BuildScope scope(world);
    world.CreateObject("camera")->AddComponent<Camera>();
    Object* root = ui::CreateCanvas(world, "Canvas")->gameObject();
    ui::CreateImage(root, "Shade", ui::Layout::Fill(), {0.03f, 0.05f, 0.1f, 1});
    tab = ui::CreateRect(root, "TopCountry", ui::Layout::TopRow(400, 310, 10, 10));
  }
  ~Page() { renderer->RemoveOverlay(overlay.get()); }

  void Build(const velgrim::Board& board) {
    if (list) world.Destroy(list->gameObject());
    velgrim::BoardListSpec spec;
    spec.parent = tab;
    scores.listAvatarCountry = std::make_shared<velgrim::AvatarList>(board.rows.size());
    spec.loadAvatar = [this](const velgrim::BoardRow& row, int index, ui::Image* avatar) {
      scores.LoadImageCountry(row.avatar, index, avatar);
    };
    list = velgrim::BuildBoardList(board, spec);
  }
  int AvatarsShown() const {
    int n = 0;
    for (const auto& p : *scores.listAvatarCountry) n += p ? 1 : 0;
    return n;
  }
  // One frame, drawn and finished; its wall time in milliseconds.
  double Frame() {
    const auto t0 = Clock::now();
    world.Step(1.0f / 60);
    if (GraphicsDevice* dev = renderer->device()) dev->Finish();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string png;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--png") == 0) png = argv[i + 1];
  }
  velgrim::EnsureTextEngine();
  velgrim::AllLanguages::EnsureBuilt();

  std::vector<std::string> avatars;
  for (int i = 0; i < kRows; ++i) avatars.push_back(AvatarPng(i));
  testsupport::Responder server([&](const std::string& request) {
    // "GET /a12.png HTTP/1.1"
    const size_t a = request.find("/a"), dot = request.find(".png");
    const int i = a == std::string::npos || dot == std::string::npos ? -1 : std::atoi(request.c_str() + a + 2);
    if (i < 0 || i >= kRows) return testsupport::Responder::Answer{testsupport::HttpReply(404, "")};
    return testsupport::Responder::Answer{testsupport::HttpReply(200, avatars[static_cast<size_t>(i)], "image/png")};
  });
  std::string reply;
  for (int i = 0; i < kRows; ++i)
    reply += "Player " + std::to_string(i + 1) + ";" + server.base() + "a" + std::to_string(i) + ".png;" +
             std::to_string(48000 - i * 1370) + "\n";
  const std::optional<velgrim::Board> board = velgrim::ParseBoardReply(reply);

  Page page;
  for (int i = 0; i < 10; ++i) page.Frame();  // the device and the empty page are up

  if (!png.empty()) {
    page.Build(*board);
    for (int f = 0; f < 600 && page.AvatarsShown() < kRows; ++f) page.Frame();
    page.renderer->RequestScreenshot(png, page.world.time.frameCount + 1);
    page.Frame();
    page.Frame();
    return page.renderer->screenshotDone() ? 0 : 1;
  }

  std::printf("round  build_ms  build_cpu_ms  worst_loading_ms  median_quiet_ms  worst_quiet_ms  frames_to_last_avatar  "
              "allocs_build  allocs_per_quiet_frame\n");
  std::vector<double> quiet(kQuietFrames);  // made before counting
  for (int r = 1; r <= rounds; ++r) {
    const long a0 = bench::Allocations();
    const double c0 = CpuMs();
    const auto t0 = Clock::now();
    page.Build(*board);
    const double buildFrame = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() + page.Frame();
    const double buildCpu = CpuMs() - c0;
    const long buildAllocs = bench::Allocations() - a0;
    double worstLoading = buildFrame;
    int frames = 1;
    while (page.AvatarsShown() < kRows && frames < 2000) {
      const int before = page.AvatarsShown();
      const double ms = page.Frame();
      if (std::getenv("BENCH_BOARDS_TRACE") && ms > 8)
        std::printf("   frame %d: %.2f ms, %d avatars arrived\n", frames, ms, page.AvatarsShown() - before);
      worstLoading = std::max(worstLoading, ms);
      ++frames;
    }
    // The same page with nothing happening: what the machine gives any frame now.
    const long q0 = bench::Allocations();
    for (double& ms : quiet) ms = page.Frame();
    const double quietAllocs = static_cast<double>(bench::Allocations() - q0) / kQuietFrames;
    std::sort(quiet.begin(), quiet.end());
    const double medianQuiet = quiet[quiet.size() / 2], worstQuiet = quiet.back();
    std::printf("%5d  %8.2f  %12.2f  %16.2f  %15.2f  %14.2f  %21d  %12ld  %22.2f\n", r, buildFrame, buildCpu,
                worstLoading, medianQuiet, worstQuiet, frames, buildAllocs, quietAllocs);
  }
  return 0;
}
