#pragma once
// JPEG files in memory on libjpeg-turbo, for small pictures sent between players (avatars,
// live views). One codec keeps its TurboJPEG handles and reuses the caller's buffers; libjpeg
// itself still takes its working memory afresh for every picture (9 blocks each way for a live
// picture, bench_online), which TurboJPEG gives no way to supply.
//
//   vg::JpegCodec jpeg;
//   jpeg.Encode(picture, 75, bytes);                  // RGBA in, a JPEG file out
//   if (jpeg.Decode(bytes.data(), bytes.size(), 128, 128, scratch)) Show(scratch);
//
// Decoding is for bytes from outside: the size is read from the header and checked before any
// pixel is written, and a file that is cut short, corrupt (libjpeg's warnings count as errors)
// or larger than asked for is refused as a whole.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/image.h"

namespace vg {

class JpegCodec {
 public:
  JpegCodec();
  ~JpegCodec();
  JpegCodec(const JpegCodec&) = delete;
  JpegCodec& operator=(const JpegCodec&) = delete;

  // `picture` (RGBA, alpha ignored) as a baseline JPEG file of `quality` (1..100) into `out`,
  // replacing what it held. False when the picture is empty or the codec fails.
  bool Encode(const Image& picture, int quality, std::vector<uint8_t>& out);

  // The picture's size from the file's header; false when the bytes are no JPEG file.
  bool ReadSize(const uint8_t* data, size_t size, int* width, int* height);

  // The whole picture as RGBA into `out` (resized to the picture's size). False, with `out`
  // unusable, when the bytes are no complete JPEG file or the picture is wider than
  // maxWidth or taller than maxHeight.
  bool Decode(const uint8_t* data, size_t size, int maxWidth, int maxHeight, Image& out);

 private:
  void ForgetDecompressor();
  void* compressor_ = nullptr;
  void* decompressor_ = nullptr;
};

}  // namespace vg
