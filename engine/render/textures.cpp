/*
 * Keeps each texture's pixels on the CPU under a numeric id, with a version and a dirty rectangle
 * that tell an uploader what changed. Update and UpdateRegion write pixels, mark them dirty and
 * bump the version; ClearDirty empties the rectangle once the change has been taken. Unknown ids
 * are ignored, or give null from Find.
 */
#include "engine/render/textures.h"

#include <algorithm>
#include <cstring>

namespace vg {

TextureRegistry& TextureRegistry::Get() {
  static TextureRegistry r;
  return r;
}

TextureRegistry::TextureRegistry() {
  Image white(1, 1, 4);
  std::fill(white.pixels.begin(), white.pixels.end(), 255);
  auto e = std::make_unique<TextureEntry>();
  e->image = std::move(white);
  entries_[kWhiteTexture] = std::move(e);
}

TextureId TextureRegistry::Create(Image img, bool linearFilter, bool repeat) {
  TextureId id = next_++;
  auto e = std::make_unique<TextureEntry>();
  e->image = std::move(img);
  e->linearFilter = linearFilter;
  e->repeat = repeat;
  entries_[id] = std::move(e);
  return id;
}

// Replaces the whole picture, whose size and channel count may differ; the filter and repeat flags
// from Create stay.
void TextureRegistry::Update(TextureId id, Image img) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  TextureEntry& e = *it->second;
  e.image = std::move(img);
  e.version++;
  // Dirty as a whole: a region written after this before the next upload must not shrink it.
  e.dirtyX0 = e.dirtyY0 = 0;
  e.dirtyX1 = e.image.width;
  e.dirtyY1 = e.image.height;
}

// The block must lie wholly inside the image: one that sticks out is dropped, not clipped. Rows in
// data are packed without padding.
void TextureRegistry::UpdateRegion(TextureId id, int x, int y, int w, int h, const uint8_t* data) {
  auto it = entries_.find(id);
  if (it == entries_.end() || w <= 0 || h <= 0) return;
  TextureEntry& e = *it->second;
  Image& img = e.image;
  if (x < 0 || y < 0 || x + w > img.width || y + h > img.height) return;
  const size_t rowBytes = static_cast<size_t>(w) * img.channels;
  for (int r = 0; r < h; ++r)
    std::memcpy(img.Row(y + r) + static_cast<size_t>(x) * img.channels, data + r * rowBytes, rowBytes);
  bool wasClean = e.dirtyX1 <= e.dirtyX0 || e.dirtyY1 <= e.dirtyY0;
  if (wasClean) {
    e.dirtyX0 = x; e.dirtyY0 = y; e.dirtyX1 = x + w; e.dirtyY1 = y + h;
  } else {
    // One rectangle covers all pending writes: 4x4 blocks at (0,0) and (10,10) leave 0 to 14 on
    // both axes.
    e.dirtyX0 = std::min(e.dirtyX0, x); e.dirtyY0 = std::min(e.dirtyY0, y);
    e.dirtyX1 = std::max(e.dirtyX1, x + w); e.dirtyY1 = std::max(e.dirtyY1, y + h);
  }
  e.version++;
}

const TextureEntry* TextureRegistry::Find(TextureId id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second.get();
}

// Destroys the entry, so pointers Find gave for this id dangle.
void TextureRegistry::Release(TextureId id) {
  if (id != kWhiteTexture) entries_.erase(id);
}

void TextureRegistry::ClearDirty(TextureId id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  auto& e = *it->second;
  e.dirtyX0 = e.dirtyY0 = e.dirtyX1 = e.dirtyY1 = 0;
}

}  // namespace vg
