#include "engine/media/jpeg_codec.h"

#include <turbojpeg.h>

#include <climits>

namespace vg {

JpegCodec::JpegCodec() = default;

JpegCodec::~JpegCodec() {
  if (compressor_) tjDestroy(compressor_);
  if (decompressor_) tjDestroy(decompressor_);
}

bool JpegCodec::Encode(const Image& picture, int quality, std::vector<uint8_t>& out) {
  if (picture.empty() || picture.channels != 4 ||
      picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height * 4)
    return false;
  if (!compressor_ && !(compressor_ = tjInitCompress())) return false;
  const unsigned long room = tjBufSize(picture.width, picture.height, TJSAMP_420);
  if (room == static_cast<unsigned long>(-1)) return false;
  // Encoded straight into out's storage, which keeps its capacity from one picture to the next.
  out.resize(room);
  unsigned char* dst = out.data();
  unsigned long size = room;
  const int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  if (tjCompress2(compressor_, picture.pixels.data(), picture.width, picture.width * 4, picture.height, TJPF_RGBX,
                  &dst, &size, TJSAMP_420, q, TJFLAG_NOREALLOC) != 0) {
    out.clear();
    return false;
  }
  out.resize(size);
  return true;
}

// After a failed file TurboJPEG's handle is unfit for the next one (a header read then
// "succeeds" without giving the size): the next file gets a fresh handle.
void JpegCodec::ForgetDecompressor() {
  if (decompressor_) tjDestroy(decompressor_);
  decompressor_ = nullptr;
}

bool JpegCodec::ReadSize(const uint8_t* data, size_t size, int* width, int* height) {
  if (!data || size == 0 || size > ULONG_MAX) return false;
  if (!decompressor_ && !(decompressor_ = tjInitDecompress())) return false;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(decompressor_, data, static_cast<unsigned long>(size), &w, &h, &subsamp, &colorspace) != 0 ||
      w <= 0 || h <= 0) {
    ForgetDecompressor();
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

bool JpegCodec::Decode(const uint8_t* data, size_t size, int maxWidth, int maxHeight, Image& out) {
  int w = 0, h = 0;
  if (!ReadSize(data, size, &w, &h) || w > maxWidth || h > maxHeight) return false;
  if (out.width != w || out.height != h || out.channels != 4) {
    out.width = w;
    out.height = h;
    out.channels = 4;
  }
  out.pixels.resize(static_cast<size_t>(w) * h * 4);
  // A warning (a truncated or damaged file) fails the picture; progressive files with an
  // absurd number of scans are refused rather than decoded slowly.
  const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  if (tjDecompress2(decompressor_, data, static_cast<unsigned long>(size), out.pixels.data(), w, w * 4, h, TJPF_RGBA,
                    flags) == 0)
    return true;
  ForgetDecompressor();
  return false;
}

}  // namespace vg
