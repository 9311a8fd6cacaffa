/*
 * Decodes PNG or JPEG bytes to RGB, crops and scales a picture to a square, and encodes RGB as
 * PNG. The leading bytes alone pick the decoder, and each decoder reads the dimensions and checks
 * them against the limits before it allocates the pixel buffer. DecodedPicture links the steps:
 * three bytes a pixel and rows of width * 3 bytes without padding, which the index arithmetic and
 * the zero row strides rely on.
 */
#include "server/picture.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

namespace velgrim::server {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The 64-bit parameters keep the product from wrapping: 65536 by 65536 would come out as 0 in 32
// bits and pass the pixel limit.
bool WithinLimits(uint64_t w, uint64_t h, const PictureLimits& limits) {
  return w > 0 && h > 0 && w <= limits.maxSide && h <= limits.maxSide && w * h <= limits.maxPixels;
}

std::optional<DecodedPicture> DecodePng(std::string_view bytes, const PictureLimits& limits, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    *error = "not a picture";
    return std::nullopt;
  }
  if (!WithinLimits(image.width, image.height, limits)) {
    png_image_free(&image);
    *error = "picture too large";
    return std::nullopt;
  }
  // Set between the two read calls, this makes libpng convert grey, palette and 16-bit images to
  // 8-bit RGB, and PNG_IMAGE_SIZE below depends on it.
  image.format = PNG_FORMAT_RGB;
  DecodedPicture out;
  out.width = image.width;
  out.height = image.height;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  // The stored picture has no alpha: transparent parts go onto white.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    *error = "not a picture";
    return std::nullopt;
  }
  png_image_free(&image);
  return out;
}

// Frees the TurboJPEG handle on every return path of DecodeJpeg; the handle is null when
// initialisation failed.
struct Decompressor {
  tjhandle h = tjInitDecompress();
  ~Decompressor() {
    if (h) tjDestroy(h);
  }
};

std::optional<DecodedPicture> DecodeJpeg(std::string_view bytes, const PictureLimits& limits, std::string* error) {
  // The general error is set up front so the plain returns below need not set it. It is replaced
  // when the size is over the limits and cleared on success.
  Decompressor d;
  *error = "not a picture";
  if (!d.h) return std::nullopt;
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  auto size = static_cast<unsigned long>(bytes.size());
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(d.h, data, size, &w, &h, &subsampling, &colorspace) != 0) return std::nullopt;
  if (w <= 0 || h <= 0) return std::nullopt;
  if (!WithinLimits(static_cast<uint64_t>(w), static_cast<uint64_t>(h), limits)) {
    *error = "picture too large";
    return std::nullopt;
  }
  DecodedPicture out;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  // A warning means the data was damaged or cut short: that is not a picture we keep. Scans are
  // limited so that a small progressive file cannot keep a thread busy for long.
  if (tjDecompress2(d.h, data, size, out.rgb.data(), w, 0, h, TJPF_RGB, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    return std::nullopt;
  }
  error->clear();
  return out;
}

}  // namespace

PictureFormat SniffPicture(std::string_view bytes) {
  if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
    return PictureFormat::kPng;
  }
  // The casts are needed because char may be signed: a byte 0xFF would then read as -1 and never
  // equal 0xFF.
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8 &&
      static_cast<unsigned char>(bytes[2]) == 0xFF) {
    return PictureFormat::kJpeg;
  }
  return PictureFormat::kUnknown;
}

std::optional<DecodedPicture> DecodePicture(std::string_view bytes, const PictureLimits& limits, std::string* error) {
  switch (SniffPicture(bytes)) {
    case PictureFormat::kPng:
      return DecodePng(bytes, limits, error);
    case PictureFormat::kJpeg:
      return DecodeJpeg(bytes, limits, error);
    case PictureFormat::kUnknown:
      break;
  }
  *error = "not a picture";
  return std::nullopt;
}

// Takes the largest centred square and scales it by averaging: 300 by 200 gives s = 200, x0 = 50,
// y0 = 0. An empty input or a side of 0 returns the zero-filled result before any division by
// side.
DecodedPicture SquarePicture(const DecodedPicture& in, uint32_t side) {
  DecodedPicture out;
  out.width = out.height = side;
  out.rgb.assign(static_cast<size_t>(side) * side * 3, 0);
  uint32_t s = std::min(in.width, in.height);
  if (s == 0 || side == 0) return out;
  uint32_t x0 = (in.width - s) / 2, y0 = (in.height - s) / 2;
  // Each output pixel averages the source pixels it covers (at least one).
  auto span = [s, side](uint32_t i, uint32_t* begin, uint32_t* end) {
    *begin = static_cast<uint32_t>(static_cast<uint64_t>(i) * s / side);
    *end = std::max(*begin + 1, static_cast<uint32_t>(static_cast<uint64_t>(i + 1) * s / side));
  };
  // Scaling 5 source pixels to 2 gives the spans 0..2 and 2..5, ends excluded, so nothing is
  // skipped or counted twice. Scaling 2 up to 4 reads source pixels 0, 0, 1, 1, where the minimum
  // of one pixel keeps n from being 0.
  for (uint32_t oy = 0; oy < side; ++oy) {
    uint32_t ya, yb;
    span(oy, &ya, &yb);
    for (uint32_t ox = 0; ox < side; ++ox) {
      uint32_t xa, xb;
      span(ox, &xa, &xb);
      uint64_t sum[3] = {0, 0, 0};
      for (uint32_t y = ya; y < yb; ++y) {
        const uint8_t* row = in.rgb.data() + (static_cast<size_t>(y0 + y) * in.width + x0) * 3;
        for (uint32_t x = xa; x < xb; ++x) {
          for (int c = 0; c < 3; ++c) sum[c] += row[x * 3 + c];
        }
      }
      uint64_t n = static_cast<uint64_t>(yb - ya) * (xb - xa);
      uint8_t* px = out.rgb.data() + (static_cast<size_t>(oy) * side + ox) * 3;
      // Adding n / 2 rounds to the nearest value: a sum of 7 over 4 pixels gives 2, where plain
      // division gives 1.
      for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

std::string EncodePng(const DecodedPicture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.rgb.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace velgrim::server
