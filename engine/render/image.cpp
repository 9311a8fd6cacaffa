/*
 * Converts between Image and PNG or JPEG bytes in memory with stb, and moves those bytes to and
 * from files. The file functions build on the in-memory ones, and failure travels as an empty
 * buffer or Image, which WriteFile turns into false.
 */
#include "engine/render/image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace vg {

namespace {
// stb may deliver its output in several chunks; ctx is the vector the encoder was given.
void AppendBytes(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  auto* p = static_cast<uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Returning before the open keeps an existing file from being truncated when encoding failed.
  if (bytes.empty()) return false;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}
}  // namespace

std::vector<uint8_t> EncodePng(const Image& img) {
  std::vector<uint8_t> out;
  if (img.empty()) return out;
  stbi_write_png_to_func(AppendBytes, &out, img.width, img.height, img.channels, img.pixels.data(),
                         img.width * img.channels);
  return out;
}

std::vector<uint8_t> EncodeJpeg(const Image& img, int quality) {
  std::vector<uint8_t> out;
  if (img.empty()) return out;
  stbi_write_jpg_to_func(AppendBytes, &out, img.width, img.height, img.channels, img.pixels.data(), quality);
  return out;
}

bool SavePng(const std::string& path, const Image& img) { return WriteFile(path, EncodePng(img)); }
bool SaveJpeg(const std::string& path, const Image& img, int quality) {
  return WriteFile(path, EncodeJpeg(img, quality));
}

Image DecodeImage(const uint8_t* data, size_t size) {
  Image img;
  // The 1 GiB limit keeps size within the int that stb takes.
  if (!data || size == 0 || size > (1u << 30)) return img;
  int w = 0, h = 0, n = 0;
  // The final 4 makes stb convert to RGBA, whatever channel count it reports in n.
  stbi_uc* px = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
  if (!px) return img;
  img.width = w;
  img.height = h;
  img.channels = 4;
  img.pixels.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return img;
}

Image LoadImageFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return DecodeImage(bytes.data(), bytes.size());
}

}  // namespace vg
