// The view audit over many autoplay runs of the real game: for each seed, a fresh install
// played by the built-in player for 20,000 frames (the tutorial first, then runs), headless;
// it prints the frames the hero's body left the view, the frames the camera's near plane was
// inside scenery, how far from the middle the body reached at worst (1 is the edge of the
// view) and the first frame of each fault, to look at with --screenshot FILE --at-frame N.
//
// Usage: bench_view_audit [--seeds N] [--frames N] [--jobs N]   (defaults 20, 20000, 4)
// Deterministic: the same build prints the same table every time.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
  int seed = 0;
  bool ran = false;
  nlohmann::json audit;
};

Result RunSeed(int seed, int frames) {
  Result r;
  r.seed = seed;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("velgrim-audit-" + std::to_string(getpid()) + "-" + std::to_string(seed));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string dump = (dir / "state.json").string();
  const std::string cmd = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" VELGRIM_BINARY_DIR
                          "/game/velgrim' --headless --autoplay --seed " +
                          std::to_string(seed) + " --frames " + std::to_string(frames) + " --data-dir '" +
                          dir.string() + "' --dump-state '" + dump + "' >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  std::ifstream f(dump);
  std::stringstream ss;
  ss << f.rdbuf();
  const nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (status == 0 && j.is_object() && j.contains("viewAudit")) {
    r.ran = true;
    r.audit = j["viewAudit"];
  }
  std::filesystem::remove_all(dir);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int seeds = 20, frames = 20000, jobs = 4;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (v <= 0) continue;
    if (a == "--seeds") seeds = v;
    if (a == "--frames") frames = v;
    if (a == "--jobs") jobs = v;
  }
  std::vector<Result> results;
  for (int first = 1; first <= seeds; first += jobs) {
    std::vector<std::future<Result>> batch;
    for (int s = first; s < first + jobs && s <= seeds; ++s)
      batch.push_back(std::async(std::launch::async, RunSeed, s, frames));
    for (auto& b : batch) results.push_back(b.get());
  }
  std::printf("view audit: %d seeds x %d autoplay frames, fresh installs\n\n", seeds, frames);
  std::printf("%5s %10s %12s %14s %10s %12s %14s\n", "seed", "audited", "heroOutView", "cameraInScene", "worstReach",
              "firstHeroOut", "firstInScene");
  long heroOut = 0, inScenery = 0, failed = 0;
  double worst = 0;
  for (const Result& r : results) {
    if (!r.ran) {
      std::printf("%5d   the run failed\n", r.seed);
      ++failed;
      continue;
    }
    const auto& a = r.audit;
    heroOut += a["framesHeroOutOfView"].get<long>();
    inScenery += a["framesCameraInScenery"].get<long>();
    worst = std::max(worst, a["worstHeroReach"].get<double>());
    std::printf("%5d %10ld %12ld %14ld %10.3f %12ld %14ld\n", r.seed, a["framesAudited"].get<long>(),
                a["framesHeroOutOfView"].get<long>(), a["framesCameraInScenery"].get<long>(),
                a["worstHeroReach"].get<double>(), a["firstHeroOutOfView"].get<long>(),
                a["firstCameraInScenery"].get<long>());
  }
  std::printf("\ntotal: %ld frames with the hero out of view, %ld with the camera in scenery, worst reach %.3f",
              heroOut, inScenery, worst);
  if (failed) std::printf(", %ld runs failed", failed);
  std::printf("\n");
  return failed ? 1 : 0;
}
