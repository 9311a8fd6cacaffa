#pragma once
// The 2D draw list that interface widgets and text fill each frame and the renderer
// draws on top of the 3D view. Coordinates are screen pixels, origin top-left, y down.
// Reused across frames: Clear() keeps capacity so a steady frame allocates nothing.
// Consecutive quads with the same texture, mode and clip make one command; plain quads (the
// white texture, sampled at uv 1, 0) also join the commands of a coverage texture whose
// top-right texel is full (the glyph atlas), so panels and their texts draw together.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/textures.h"

namespace vg {

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), w(w_), h(h_) {}
  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
  constexpr float xMax() const { return x + w; }
  constexpr float yMax() const { return y + h; }
  constexpr bool operator==(const Rect&) const = default;
  Rect Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
};

inline uint32_t PackColor(Color c) {
  auto b = [](float v) { return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

struct Vertex2D {
  float x, y;    // pixels
  float u, v;    // texture coordinates, 0..1
  uint32_t rgba; // PackColor, multiplied with the texture
};

struct DrawCmd2D {
  TextureId texture = kWhiteTexture;
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  Rect clip;        // scissor in pixels; w == 0 means none
  bool alphaOnly = false;  // one-channel texture used as coverage (text atlas)
};

class DrawList2D {
 public:
  void Clear() { vertices.clear(); indices.clear(); cmds.clear(); clipStack_.clear(); }
  // Axis-aligned quad. uv is (u0, v0, u1-u0, v1-v0).
  void AddQuad(const Rect& r, const Rect& uv, Color c, TextureId tex = kWhiteTexture, bool alphaOnly = false);
  // Quad with a different colour at the bottom edge (vertical gradient).
  void AddQuadGradient(const Rect& r, const Rect& uv, Color top, Color bottom, TextureId tex, bool alphaOnly);
  // Four arbitrary corners (rotated or scaled widgets), clockwise from top-left.
  void AddQuadCorners(const Vec2 corners[4], const Rect& uv, Color c, TextureId tex = kWhiteTexture);
  // Triangle fan around a centre (radial fill of images). points are on the rim, uvs matching.
  void AddFan(Vec2 centre, Vec2 centreUv, const Vec2* rim, const Vec2* rimUv, int count, Color c, TextureId tex);
  void PushClip(const Rect& r);
  void PopClip();

  std::vector<Vertex2D> vertices;
  std::vector<uint32_t> indices;
  std::vector<DrawCmd2D> cmds;

 private:
  DrawCmd2D& CmdFor(TextureId tex, bool alphaOnly);
  Rect CurrentClip() const { return clipStack_.empty() ? Rect{} : clipStack_.back(); }
  // Inside a clip with no area nothing shows (an empty clip would otherwise read as "none").
  bool ClippedAway() const { return !clipStack_.empty() && (clipStack_.back().w <= 0 || clipStack_.back().h <= 0); }
  std::vector<Rect> clipStack_;
};

}  // namespace vg
