#pragma once
// CPU-side pictures: what textures, render-target read-backs and screenshots are made of.
#include <cstdint>
#include <string>
#include <vector>

namespace vg {

struct Image {
  int width = 0;
  int height = 0;
  int channels = 4;  // 1 (alpha/luminance) or 4 (RGBA8); rows top to bottom
  std::vector<uint8_t> pixels;

  Image() = default;
  Image(int w, int h, int ch = 4) : width(w), height(h), channels(ch), pixels(static_cast<size_t>(w) * h * ch, 0) {}
  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width * channels; }
  const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * channels; }
};

// Encoding and decoding (stb). Return false / an empty image on failure.
bool SavePng(const std::string& path, const Image& img);
bool SaveJpeg(const std::string& path, const Image& img, int quality = 85);
std::vector<uint8_t> EncodePng(const Image& img);
std::vector<uint8_t> EncodeJpeg(const Image& img, int quality = 75);
Image DecodeImage(const uint8_t* data, size_t size);  // PNG or JPEG, always 4 channels
Image LoadImageFile(const std::string& path);

}  // namespace vg
