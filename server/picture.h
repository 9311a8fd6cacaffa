#pragma once
// Pictures players upload: the format from the first bytes, the size from the header alone and
// checked before anything is decoded, then a complete decode (PNG by libpng, JPEG by
// libjpeg-turbo). Profile pictures are cut to their central square, scaled and encoded afresh,
// so nothing a client sent is ever served as it came.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velgrim::server {

enum class PictureFormat { kUnknown, kPng, kJpeg };

struct PictureLimits {
  uint32_t maxSide = 4096;
  uint64_t maxPixels = 4u << 20;
};

struct DecodedPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3, rows top to bottom
};

PictureFormat SniffPicture(std::string_view bytes);

// nullopt with `error` = "not a picture" (unknown format, broken or incomplete data) or
// "picture too large" (the header names more than the limits allow).
std::optional<DecodedPicture> DecodePicture(std::string_view bytes, const PictureLimits& limits, std::string* error);

// The central square of `picture`, scaled to side × side (averaging when it shrinks).
DecodedPicture SquarePicture(const DecodedPicture& picture, uint32_t side);

// RGB pixels as a PNG file; empty if encoding failed.
std::string EncodePng(const DecodedPicture& picture);

}  // namespace velgrim::server
