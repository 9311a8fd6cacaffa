// What the friends service costs per request, in process (no sockets): the heavy part of a
// profile-picture upload (decode, square cut, encode) for a phone photo and a screenshot, and
// the reads a game makes after every run (its friends' board of 30, a friend's score) against a
// SQLite store with 40 friends. Every allocation is counted (malloc, calloc, new, all threads).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/alloc_counter.h"
#include "server/form.h"
#include "server/picture.h"
#include "server/service.h"

namespace {

using namespace velgrim::server;

// `before` is a reading of the process-wide counter taken ahead of the timing loop, so whatever
// any thread allocates from then until this call is charged to the loop. kAvgIterations divides
// the difference by the iteration count: 1200 allocations over 100 iterations show as 12.
void CountAllocations(benchmark::State& state, long before) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(bench::Allocations() - before), benchmark::Counter::kAvgIterations);
}

// Rows are packed without padding, so pixel (x, y) starts at byte (y * w + x) * 3. Red and green
// are smooth ramps that stay below 255 (x = 1599 of 1600 gives 254), while blue changes at every
// step along a row, which gives the encoders fine detail to work on.
DecodedPicture Gradient(uint32_t w, uint32_t h) {
  DecodedPicture p;
  p.width = w;
  p.height = h;
  p.rgb.resize(size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = p.rgb.data() + (size_t{y} * w + x) * 3;
      px[0] = static_cast<uint8_t>(x * 255 / w);
      px[1] = static_cast<uint8_t>(y * 255 / h);
      px[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
    }
  }
  return p;
}

// The null `out` makes TurboJPEG allocate the buffer itself, so the bytes are copied out before
// tjFree releases it. A pitch of 0 means tightly packed rows, the layout Gradient produces.
std::string Jpeg(const DecodedPicture& p) {
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(h, p.rgb.data(), static_cast<int>(p.width), 0, static_cast<int>(p.height), TJPF_RGB, &out, &size,
              TJSAMP_420, 85, 0);
  std::string bytes(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(h);
  return bytes;
}

// The caller builds the upload before this runs, so making the test picture is neither timed nor
// counted.
void Reencode(benchmark::State& state, const std::string& upload) {
  std::string error;
  const long before = bench::Allocations();
  for (auto _ : state) {
    auto picture = DecodePicture(upload, PictureLimits{}, &error);
    if (!picture) return state.SkipWithError(error.c_str());
    std::string png = EncodePng(SquarePicture(*picture, 128));
    benchmark::DoNotOptimize(png.data());
  }
  CountAllocations(state, before);
  // Throughput is measured in bytes of the compressed upload, not in the decoded pixels (5,760,000
  // bytes for 1600 x 1200).
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * upload.size()));
}

void BM_PictureJpeg1600x1200(benchmark::State& state) { Reencode(state, Jpeg(Gradient(1600, 1200))); }
BENCHMARK(BM_PictureJpeg1600x1200)->Unit(benchmark::kMillisecond);

void BM_PicturePng1080x1920(benchmark::State& state) { Reencode(state, EncodePng(Gradient(1080, 1920))); }
BENCHMARK(BM_PicturePng1080x1920)->Unit(benchmark::kMillisecond);

// One store and service with a player and 40 friends, each with a score and a picture.
struct Friends {
  std::string dir;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Service> service;
  // `token` is the main player's. `friendId` is overwritten for every friend, so it ends as that
  // of friend-39, whose score is 3900.
  std::string token, friendId;

  Friends() {
    dir = (std::filesystem::temp_directory_path() / ("velgrim-bench-friends-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    storage = OpenStorage("sqlite:" + dir + "/friends.db");
    ServiceConfig config;
    // Filling the store alone sends 242 requests from one address (2 for the player, 6 for each of
    // 40 friends), and the timed reads follow from the same one.
    config.addressPerSecond = 0;
    config.devicePerSecond = 0;
    service = std::make_unique<Service>(config, *storage, std::vector<MissionOffer>{}, std::vector<ChallengeOffer>{},
                                        CountryTable{}, std::vector<uint8_t>{});
    std::string picture = EncodePng(Gradient(128, 128));
    // The delimiter is "--" plus the boundary B named in the content type below, so the two must
    // change together. The blank line ends the part's headers; the PNG's zero bytes survive
    // because std::string carries its length.
    std::string upload = "--B\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\n" + picture + "\r\n--B--\r\n";
    auto me = Login("me");
    token = me["access_token"];
    Call("POST", "me/scores", token, "score=5000");
    for (int i = 0; i < 40; ++i) {
      auto f = Login("friend-" + std::to_string(i));
      std::string t = f["access_token"];
      Call("POST", "me", t, "first_name=Friend" + std::to_string(i));
      Call("POST", "me/scores", t, "score=" + std::to_string(100 * i));
      Call("POST", "me/picture", t, upload, "multipart/form-data; boundary=B");
      // Each friendship is entered from both sides: the player gives the friend's invite code,
      // then the friend gives the player's id.
      Call("POST", "me/friends", token, "code=" + f["invite_code"].get<std::string>());
      Call("POST", "me/friends", t, "id=" + me["id"].get<std::string>());
      friendId = f["id"];
    }
  }
  // The service was built on *storage, so it goes first, and both go before their directory is
  // deleted. The error_code overload reports a failed removal without throwing from the
  // destructor.
  ~Friends() {
    service.reset();
    storage.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Building the target and authorization strings is part of each timed and counted read. An empty
  // token sends no authorization, as for login. A status other than 200 is printed, but the reply
  // is still returned.
  Reply Call(const std::string& method, const std::string& path, const std::string& tok, const std::string& body = {},
             const std::string& type = {}) {
    std::string target = "/graph/" + path, auth = tok.empty() ? "" : "Bearer " + tok;
    Request req;
    req.method = method;
    req.target = target;
    req.body = body;
    req.contentType = type;
    req.remote = "127.0.0.1";
    req.authorization = auth;
    Reply r = service->Handle(req);
    if (r.status != 200) std::fprintf(stderr, "%s %s: %d %s\n", method.c_str(), path.c_str(), r.status, r.body.c_str());
    return r;
  }
  nlohmann::json Login(const std::string& device) {
    return nlohmann::json::parse(
        Call("POST", "login", "", "idUser=" + device + "&secret=0123456789abcdef0123456789abcdef").body);
  }
};

// Built on first use and shared by the read benchmarks, so the store is filled once per process,
// before any loop is timed.
Friends& TheFriends() {
  static Friends f;
  return f;
}

void Read(benchmark::State& state, const std::string& path) {
  Friends& f = TheFriends();
  f.Call("GET", path, f.token);  // the statements are prepared on first use
  const long before = bench::Allocations();
  for (auto _ : state) {
    Reply r = f.Call("GET", path, f.token);
    benchmark::DoNotOptimize(r.body.data());
  }
  CountAllocations(state, before);
}

void BM_FriendsBoard30(benchmark::State& state) { Read(state, "app/scores?fields=score,user.limit(30)"); }
BENCHMARK(BM_FriendsBoard30)->Unit(benchmark::kMicrosecond);

void BM_FriendScore(benchmark::State& state) { Read(state, TheFriends().friendId + "/scores"); }
BENCHMARK(BM_FriendScore)->Unit(benchmark::kMicrosecond);

void BM_FriendPicture(benchmark::State& state) {
  Read(state, TheFriends().friendId + "/picture?g&width=128&height=128");
}
BENCHMARK(BM_FriendPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
