#pragma once
// Glyph atlas: one-channel coverage in a registered texture, filled on demand.
// Shelf packing; when the page is full it grows taller, and at the largest size it starts over.
// Both change uvs, so they bump the generation and layouts made before are redone. The top-right
// texel is always full coverage, so plain quads can be drawn with the atlas (DrawList2D).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/render/textures.h"
#include "engine/text/fonts.h"

namespace vg::text {

struct GlyphSlot {
  int x = 0, y = 0;   // top-left of the coverage in the atlas
  int w = 0, h = 0;   // 0 for glyphs that draw nothing (spaces)
  int left = 0;       // bitmap offset from the pen position, pixels right
  int top = 0;        // bitmap top above the baseline, pixels
};

class GlyphAtlas {
 public:
  static constexpr int kWidth = 2048;
  static constexpr int kStartHeight = 512;
  static constexpr int kMaxHeight = 4096;
  static constexpr int kMaxPixelSize = 256;

  ~GlyphAtlas();
  // Returns the slot of a glyph, rendering it first if needed; nullptr when the page is full
  // (the caller calls Restart and tries again) or the glyph cannot be rendered.
  const GlyphSlot* Find(Face& face, uint16_t faceId, uint32_t glyph, int pixelSize, bool* full);
  void Restart();
  // Creates (or re-creates, if someone released it) the texture.
  bool EnsureTexture();

  TextureId texture() const { return texture_; }
  int width() const { return kWidth; }
  int height() const { return height_; }
  uint32_t generation() const { return generation_; }
  size_t rendered() const { return rendered_; }

 private:
  struct Shelf {
    int y, h, x;
  };
  static uint64_t Key(uint16_t face, uint32_t glyph, int size) {
    return (static_cast<uint64_t>(face) << 44) | (static_cast<uint64_t>(size & 0xfff) << 32) | glyph;
  }
  bool Place(int w, int h, int& x, int& y);
  bool Grow();

  TextureId texture_ = kNoTexture;
  int height_ = kStartHeight;
  int nextY_ = 0;
  std::vector<Shelf> shelves_;
  std::unordered_map<uint64_t, GlyphSlot> slots_;
  std::vector<uint8_t> scratch_;
  uint32_t generation_ = 1;
  size_t rendered_ = 0;
};

}  // namespace vg::text
