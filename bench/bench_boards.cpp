// Frame cost of the leaderboards page building its boards, in the real game headless with every
// frame drawn on llvmpipe at 480 x 800: the page opens from the main page, posts the best score
// and gets two 30-row boards (country and online race) from a loopback server, whose 60 avatars
// (256 x 256 PNGs, cut to 128 x 128) then arrive through the score client's downloads. Each
// frame is drawn and waited for (glFinish), so its time holds the drawing too.
//
//   bench_boards [--rounds N]   N visits of the page (home, then the page again), with figures
//
// Figures per visit: the costliest frame a board was built in (wall time, and processor time of
// the game's thread: steadier on a shared machine), the worst frame from the opening until the
// last avatar showed, the median and worst of 120 quiet frames after (the same page with
// nothing happening: what a frame costs on the machine at that moment) and the median of their
// processor time, frames until the last avatar, and heap allocations (malloc and operator new,
// of every thread: with drawing on, Mesa allocates inside its draw calls) of the building frame
// and per quiet frame.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "engine/platform/graphics_device.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "game/app/app.h"
#include "game/scores/page_achievement.h"
#include "game/ui/screens/screen_stack.h"
#include "support/http_responder.h"

namespace {

using Clock = std::chrono::steady_clock;
using velgrim::PageAchievement;
using Tab = PageAchievement::Tab;
using testsupport::HttpReply;
using testsupport::Responder;

constexpr int kRows = 30;
constexpr int kQuietFrames = 120;

// Processor time of the game's own thread (its work and the driver's on it, not llvmpipe's
// rasterising threads nor the wait for them), in milliseconds.
double MainThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// Avatar i: a face on a coloured ground, 256 x 256, so the crop has work to do.
std::string AvatarPng(int i) {
  vg::Image img(256, 256, 4);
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
  const std::vector<uint8_t> png = vg::EncodePng(img);
  return std::string(png.begin(), png.end());
}

// The score server's scripts and 60 avatars: "a0.png" … "a59.png".
class Server {
 public:
  Server() : responder_([this](const std::string& request) { return Answer(request); }) {
    for (int i = 0; i < 2 * kRows; ++i) avatars_.push_back(AvatarPng(i));
    for (int board = 0; board < 2; ++board)
      for (int i = 0; i < kRows; ++i) {
        const int n = board * kRows + i;
        boards_[board] += "Player " + std::to_string(n + 1) + ";" + responder_.base() + "a" + std::to_string(n) +
                          ".png;" + std::to_string(board ? 90 - i : 48000 - i * 1370) + "\n";
      }
  }
  std::string base() const { return responder_.base(); }

 private:
  Responder::Answer Answer(const std::string& request) {
    const std::string line = request.substr(0, request.find('\r'));
    if (line.find("PostScoreVG.php") != std::string::npos) return {HttpReply(200, "Done")};
    if (line.find("GetScoreCountryVG.php") != std::string::npos) return {HttpReply(200, boards_[0])};
    if (line.find("GetDataMultiplayerVG.php") != std::string::npos) return {HttpReply(200, boards_[1])};
    const size_t a = line.find("/a");
    const int i = a == std::string::npos ? -1 : std::atoi(line.c_str() + a + 2);
    if (i < 0 || i >= 2 * kRows) return {HttpReply(404, "Refused: no such address")};
    return {HttpReply(200, avatars_[static_cast<size_t>(i)], "image/png")};
  }
  std::vector<std::string> avatars_;
  std::string boards_[2];
  Responder responder_;
};

int AvatarsShown(const PageAchievement& page) {
  int n = 0;
  for (const auto* list : {page.scores.listAvatarCountry.get(), page.scores.listAvatarMultiPlayer.get()})
    if (list)
      for (const auto& p : *list) n += p ? 1 : 0;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("velgrim-bench-boards-" + std::to_string(getpid()));
  fs::remove_all(dir);
  Server server;
  velgrim::Options options;
  options.headless = true;
  options.drawEveryFrame = true;
  options.dataDir = dir.string();
  options.scoreServer = server.base();
  options.open = "Leaderboards";
  std::string error;
  int status = 0;
  auto session = velgrim::GameSession::Start(options, &error, &status);
  if (!session) {
    std::fprintf(stderr, "bench_boards: %s\n", error.c_str());
    return 1;
  }
  double lastCpu = 0;
  auto frame = [&] {
    const auto t0 = Clock::now();
    const double c0 = MainThreadCpuMs();
    session->Step();
    if (vg::GraphicsDevice* dev = session->renderer().device()) dev->Finish();
    lastCpu = MainThreadCpuMs() - c0;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  auto page = [] {
    velgrim::ScreenStack* screens = velgrim::ScreenStack::Current();
    return screens ? screens->Find<PageAchievement>("Leaderboards") : nullptr;
  };
  // The loading screen and the main page, which opens the page.
  for (int i = 0; i < 2000 && !(page() && page()->isOpen()); ++i) frame();
  if (!page() || !page()->isOpen()) {
    std::fprintf(stderr, "bench_boards: the leaderboards page never opened\n");
    return 1;
  }

  std::printf("visit  build_ms  build_cpu_ms  worst_ms  median_quiet_ms  worst_quiet_ms  median_quiet_cpu_ms  "
              "frames_to_last_avatar  allocs_build  allocs_per_quiet_frame\n");
  std::vector<double> quiet(kQuietFrames), quietCpu(kQuietFrames);
  // Visit 0 is played unmeasured: the names' glyphs and the process's pools are made there, so
  // every visit printed costs the same.
  for (int r = 0; r <= rounds; ++r) {
    PageAchievement& p = *page();
    if (r > 0) {
      p.ButtonGoHomeClick();
      frame();
      velgrim::ScreenStack::Current()->Open("Leaderboards");
    }
    auto replies = [&] { return p.board(Tab::country).replies + p.board(Tab::multiplayer).replies; };
    const int before = replies();
    double buildMs = 0, buildCpu = 0, worst = 0;
    long buildAllocs = 0;
    int frames = 0;
    while ((replies() < before + 2 || AvatarsShown(p) < 2 * kRows) && frames < 3000) {
      const int had = replies();
      const long a0 = bench::Allocations();
      const double ms = frame();
      if (replies() != had) {  // a frame a board was built in (both may come in one)
        buildMs = std::max(buildMs, ms);
        buildCpu = std::max(buildCpu, lastCpu);
        buildAllocs = std::max(buildAllocs, bench::Allocations() - a0);
      }
      worst = std::max(worst, ms);
      ++frames;
    }
    const long q0 = bench::Allocations();
    for (int i = 0; i < kQuietFrames; ++i) {
      quiet[static_cast<size_t>(i)] = frame();
      quietCpu[static_cast<size_t>(i)] = lastCpu;
    }
    const double quietAllocs = static_cast<double>(bench::Allocations() - q0) / kQuietFrames;
    std::sort(quiet.begin(), quiet.end());
    std::sort(quietCpu.begin(), quietCpu.end());
    if (r == 0) continue;
    std::printf("%5d  %8.2f  %12.2f  %8.2f  %15.2f  %14.2f  %19.2f  %21d  %12ld  %22.2f\n", r, buildMs, buildCpu, worst,
                quiet[quiet.size() / 2], quiet.back(), quietCpu[quietCpu.size() / 2], frames, buildAllocs, quietAllocs);
  }
  session.reset();
  fs::remove_all(dir);
  return 0;
}
