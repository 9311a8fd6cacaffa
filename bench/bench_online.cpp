// The online race's live picture, up to ten times a second on each device: a 60 x 80 picture of
// the race camera encoded as a JPEG file (quality 75) by the sender, and each file that comes
// decoded by the receiver. The cost per picture, its size, and the allocations it makes once
// the codec's buffers have grown.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "alloc_counter.h"
#include "engine/media/jpeg_codec.h"
#include "engine/render/image.h"

namespace {

constexpr int kWidth = 60, kHeight = 80, kQuality = 75;
constexpr int kCounted = 200;

// A picture with the look of a run seen from behind: sky, two walls, the track's sleepers.
vg::Image RaceLikePicture() {
  vg::Image picture(kWidth, kHeight, 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* px = picture.Row(y) + static_cast<size_t>(x) * 4;
      const bool sky = y < kHeight / 3;
      const bool wall = x < 10 + y / 8 || x > kWidth - 10 - y / 8;
      const bool sleeper = !sky && !wall && (y / 4) % 2 == 0;
      px[0] = static_cast<uint8_t>(sky ? 170 : wall ? 60 + x : sleeper ? 90 : 140);
      px[1] = static_cast<uint8_t>(sky ? 200 : wall ? 70 : sleeper ? 60 : 140);
      px[2] = static_cast<uint8_t>(sky ? 230 : wall ? 110 : sleeper ? 40 : 150);
      px[3] = 255;
    }
  return picture;
}

void BM_LivePictureEncode(benchmark::State& state) {
  const vg::Image picture = RaceLikePicture();
  vg::JpegCodec jpeg;
  std::vector<uint8_t> bytes;
  if (!jpeg.Encode(picture, kQuality, bytes)) return state.SkipWithError("the picture did not encode");
  const long before = bench::Allocations();
  for (int i = 0; i < kCounted; ++i) jpeg.Encode(picture, kQuality, bytes);
  const long allocations = bench::Allocations() - before;
  for (auto _ : state) {
    jpeg.Encode(picture, kQuality, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["jpeg_bytes"] = static_cast<double>(bytes.size());
  state.counters["allocs_per_picture"] = static_cast<double>(allocations) / kCounted;
}
BENCHMARK(BM_LivePictureEncode)->Unit(benchmark::kMicrosecond);

void BM_LivePictureDecode(benchmark::State& state) {
  vg::JpegCodec jpeg;
  std::vector<uint8_t> bytes;
  if (!jpeg.Encode(RaceLikePicture(), kQuality, bytes)) return state.SkipWithError("the picture did not encode");
  vg::Image shown;
  if (!jpeg.Decode(bytes.data(), bytes.size(), kWidth, kHeight, shown))
    return state.SkipWithError("the picture did not decode");
  const long before = bench::Allocations();
  for (int i = 0; i < kCounted; ++i) jpeg.Decode(bytes.data(), bytes.size(), kWidth, kHeight, shown);
  const long allocations = bench::Allocations() - before;
  for (auto _ : state) {
    jpeg.Decode(bytes.data(), bytes.size(), kWidth, kHeight, shown);
    benchmark::DoNotOptimize(shown.pixels.data());
  }
  state.counters["allocs_per_picture"] = static_cast<double>(allocations) / kCounted;
}
BENCHMARK(BM_LivePictureDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
