#pragma once
// Textures live on the CPU here; a GL renderer uploads what changed (by version).
// Text atlases, generated sprites and downloaded avatars all go through this registry,
// so everything above the renderer works the same headless.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/render/image.h"

namespace vg {

using TextureId = uint32_t;
constexpr TextureId kNoTexture = 0;
constexpr TextureId kWhiteTexture = 1;  // 1x1 opaque white, always present

struct TextureEntry {
  Image image;
  uint32_t version = 1;  // bumped by every update
  bool linearFilter = true;
  bool repeat = false;
  // Dirty rectangle since the last upload (x0,y0 inclusive; x1,y1 exclusive); empty = whole.
  int dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;
};

class TextureRegistry {
 public:
  static TextureRegistry& Get();
  TextureId Create(Image img, bool linearFilter = true, bool repeat = false);
  void Update(TextureId id, Image img);
  // Writes a block of pixels (same channel count as the texture) and marks it dirty.
  void UpdateRegion(TextureId id, int x, int y, int w, int h, const uint8_t* data);
  const TextureEntry* Find(TextureId id) const;
  void Release(TextureId id);
  void ClearDirty(TextureId id);
  template <class F>
  void ForEach(F&& f) const { for (auto& [id, e] : entries_) f(id, *e); }

 private:
  TextureRegistry();
  std::unordered_map<TextureId, std::unique_ptr<TextureEntry>> entries_;
  TextureId next_ = 2;
};

}  // namespace vg
