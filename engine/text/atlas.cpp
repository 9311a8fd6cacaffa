#include "engine/text/atlas.h"

#include <algorithm>
#include <cstring>

namespace vg::text {

namespace {
constexpr int kPad = 1;  // empty border around each glyph so linear filtering never bleeds
// The top-right texel is full coverage: plain quads sampled there draw in the same call as the
// text (see DrawList2D). Its corner of the first shelves is kept free of glyphs.
constexpr int kSolidCorner = 4;

Image FreshPage(int w, int h) {
  Image img(w, h, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = w - 2; x < w; ++x) img.Row(y)[x] = 255;
  return img;
}

// Glyphs on a shelf end before the solid corner when the shelf reaches into it.
int ShelfEnd(int shelfY) { return shelfY < kSolidCorner ? GlyphAtlas::kWidth - kSolidCorner : GlyphAtlas::kWidth; }
}  // namespace

GlyphAtlas::~GlyphAtlas() = default;  // the registry may already be gone at exit: leave its entry

bool GlyphAtlas::EnsureTexture() {
  if (texture_ != kNoTexture && TextureRegistry::Get().Find(texture_)) return true;
  if (texture_ != kNoTexture) {  // released under us: everything placed in it is gone
    slots_.clear();
    shelves_.clear();
    nextY_ = 0;
    ++generation_;
  }
  texture_ = TextureRegistry::Get().Create(FreshPage(kWidth, height_), /*linearFilter=*/true);
  return texture_ != kNoTexture;
}

bool GlyphAtlas::Grow() {
  if (height_ >= kMaxHeight) return false;
  const TextureEntry* e = TextureRegistry::Get().Find(texture_);
  int newH = std::min(kMaxHeight, height_ * 2);
  Image bigger(kWidth, newH, 1);
  if (e) std::memcpy(bigger.pixels.data(), e->image.pixels.data(), std::min(e->image.pixels.size(), bigger.pixels.size()));
  TextureRegistry::Get().Update(texture_, std::move(bigger));
  height_ = newH;
  ++generation_;
  return true;
}

void GlyphAtlas::Restart() {
  slots_.clear();
  shelves_.clear();
  nextY_ = 0;
  if (texture_ != kNoTexture && TextureRegistry::Get().Find(texture_))
    TextureRegistry::Get().Update(texture_, FreshPage(kWidth, height_));
  ++generation_;
}

bool GlyphAtlas::Place(int w, int h, int& x, int& y) {
  if (w > kWidth || h > kMaxHeight) return false;
  // Best shelf: the lowest one tall enough that would not waste more than a third of its height.
  Shelf* best = nullptr;
  for (Shelf& s : shelves_) {
    if (s.h < h || s.h > h + h / 3 + 4 || s.x + w > ShelfEnd(s.y)) continue;
    if (!best || s.h < best->h) best = &s;
  }
  if (!best) {
    int sh = (h + 3) & ~3;
    while (nextY_ + sh > height_)
      if (!Grow()) return false;
    shelves_.push_back({nextY_, sh, 0});
    nextY_ += sh;
    best = &shelves_.back();
  }
  x = best->x;
  y = best->y;
  best->x += w;
  return true;
}

const GlyphSlot* GlyphAtlas::Find(Face& face, uint16_t faceId, uint32_t glyph, int pixelSize, bool* full) {
  if (full) *full = false;
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  const uint64_t key = Key(faceId, glyph, pixelSize);
  auto it = slots_.find(key);
  if (it != slots_.end()) return &it->second;
  if (!EnsureTexture()) return nullptr;

  if (face.ftPixelSize != pixelSize) {
    if (FT_Set_Pixel_Sizes(face.ft, 0, static_cast<FT_UInt>(pixelSize)) != 0) return nullptr;
    face.ftPixelSize = pixelSize;
  }
  // Light hinting keeps the advances HarfBuzz measured and only snaps heights.
  if (FT_Load_Glyph(face.ft, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return nullptr;
  FT_GlyphSlot g = face.ft->glyph;
  if (g->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
  const FT_Bitmap& bm = g->bitmap;

  GlyphSlot slot;
  slot.left = g->bitmap_left;
  slot.top = g->bitmap_top;
  if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
    const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    const int cw = w + 2 * kPad, ch = h + 2 * kPad;
    int cx = 0, cy = 0;
    if (!Place(cw, ch, cx, cy)) {
      if (full) *full = true;
      return nullptr;
    }
    scratch_.assign(static_cast<size_t>(cw) * ch, 0);
    for (int r = 0; r < h; ++r) {
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      std::memcpy(scratch_.data() + static_cast<size_t>(r + kPad) * cw + kPad, src, static_cast<size_t>(w));
    }
    TextureRegistry::Get().UpdateRegion(texture_, cx, cy, cw, ch, scratch_.data());
    slot.x = cx + kPad;
    slot.y = cy + kPad;
    slot.w = w;
    slot.h = h;
  }
  ++rendered_;
  return &slots_.emplace(key, slot).first->second;
}

}  // namespace vg::text
