#include "game/flow/flow_art.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/core/math.h"

namespace velgrim::art {

namespace {

// Coverage of a shape given as a signed distance (negative inside), one pixel of smoothing,
// supersampled 2x2 so thin parts stay even.
template <class Sdf>
vg::TextureId Draw(int w, int h, const Sdf& sdf) {
  vg::Image img(w, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float cover = 0;
      for (int s = 0; s < 4; ++s) {
        float px = x + 0.25f + 0.5f * (s & 1), py = y + 0.25f + 0.5f * (s >> 1);
        cover += vg::Clamp01(0.5f - sdf(px, py));
      }
      uint8_t* p = img.Row(y) + x * 4;
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(cover / 4 * 255 + 0.5f);
    }
  return vg::TextureRegistry::Get().Create(std::move(img));
}

float Circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

float Box(float x, float y, float cx, float cy, float hw, float hh, float r = 0) {
  float dx = std::fabs(x - cx) - (hw - r), dy = std::fabs(y - cy) - (hh - r);
  const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
  // hypot with one side 0 is the other side exactly; only the corners need the square root
  // (most of a panel's pixels are not in a corner, and this is most of painting one).
  const float outside = ox == 0 ? oy : oy == 0 ? ox : std::hypot(ox, oy);
  return outside + std::min(std::max(dx, dy), 0.0f) - r;
}

float Union(float a, float b) { return std::min(a, b); }
float Cut(float a, float b) { return std::max(a, -b); }

// Distance to a segment, for strokes.
float Segment(float x, float y, float ax, float ay, float bx, float by) {
  float vx = bx - ax, vy = by - ay, wx = x - ax, wy = y - ay;
  float t = vg::Clamp01((wx * vx + wy * vy) / (vx * vx + vy * vy));
  return std::hypot(wx - t * vx, wy - t * vy);
}

}  // namespace

vg::TextureId Disc() {
  static vg::TextureId id = Draw(64, 64, [](float x, float y) { return Circle(x, y, 32, 32, 30); });
  return id;
}

vg::TextureId Ring() {
  static vg::TextureId id = Draw(128, 128, [](float x, float y) {
    float d = std::hypot(x - 64, y - 64);
    return std::fabs(d - 54) - 8;
  });
  return id;
}

vg::TextureId RoundedBox() {
  static vg::TextureId id = Draw(64, 64, [](float x, float y) { return Box(x, y, 32, 32, 31, 31, 14); });
  return id;
}

vg::TextureId Rounded(int width, int height, float radius) {
  static std::map<std::pair<int, int>, vg::TextureId> made;
  width = std::max(width, 8);
  height = std::max(height, 8);
  auto key = std::make_pair(width * 1000 + static_cast<int>(radius), height);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  const float r = std::min(radius, std::min(width, height) * 0.5f - 1);
  vg::TextureId id = Draw(width, height, [=](float x, float y) {
    return Box(x, y, width * 0.5f, height * 0.5f, width * 0.5f - 1, height * 0.5f - 1, r);
  });
  made.emplace(key, id);
  return id;
}

vg::TextureId Key() {
  static vg::TextureId id = Draw(96, 48, [](float x, float y) {
    float bow = Cut(Circle(x, y, 20, 24, 17), Circle(x, y, 20, 24, 7));
    float shaft = Box(x, y, 58, 24, 24, 5);
    float tooth1 = Box(x, y, 70, 34, 4, 8);
    float tooth2 = Box(x, y, 82, 33, 4, 7);
    return Union(Union(bow, shaft), Union(tooth1, tooth2));
  });
  return id;
}

vg::TextureId Padlock() {
  static vg::TextureId id = Draw(64, 64, [](float x, float y) {
    // The body with its keyhole cut out, and the shackle: the upper half of a ring on two legs.
    const float keyhole = Union(Circle(x, y, 32, 39, 4.5f), Box(x, y, 32, 46, 2, 5));
    const float body = Cut(Box(x, y, 32, 42, 19, 14, 4), keyhole);
    const float arch = std::max(std::fabs(std::hypot(x - 32, y - 27) - 12) - 4, y - 27);
    const float legs = Union(Box(x, y, 20, 30, 4, 4), Box(x, y, 44, 30, 4, 4));
    return Union(body, Union(arch, legs));
  });
  return id;
}

vg::TextureId Board() {
  static vg::TextureId id = Draw(96, 48, [](float x, float y) {
    float deck = Box(x, y, 48, 20, 44, 11, 11);
    float wheels = Union(Circle(x, y, 26, 38, 6), Circle(x, y, 70, 38, 6));
    return Union(deck, wheels);
  });
  return id;
}

vg::TextureId Coin() {
  static vg::TextureId id = Draw(64, 64, [](float x, float y) {
    float outer = Circle(x, y, 32, 32, 30);
    float groove = std::fabs(std::hypot(x - 32, y - 32) - 22) - 2;
    float mark = Box(x, y, 32, 32, 4, 12, 2);
    return Cut(outer, Union(groove, mark));
  });
  return id;
}

vg::TextureId Pause() {
  static vg::TextureId id = Draw(64, 64, [](float x, float y) {
    return Union(Box(x, y, 22, 32, 7, 22, 3), Box(x, y, 42, 32, 7, 22, 3));
  });
  return id;
}

vg::TextureId Play() {
  static vg::TextureId id = Draw(64, 64, [](float x, float y) {
    // Triangle pointing right: the largest of three half-plane distances.
    const float ax = 16, ay = 10, bx = 16, by = 54, cx = 54, cy = 32;
    // Signed distance to each edge line, positive outside (the corners run clockwise on screen).
    auto edge = [&](float px, float py, float qx, float qy) {
      float nx = qy - py, ny = px - qx, len = std::hypot(nx, ny);
      return -((x - px) * nx + (y - py) * ny) / len;
    };
    return std::max({edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)});
  });
  return id;
}

vg::TextureId Home() {
  static vg::TextureId id = Draw(64, 64, [](float x, float y) {
    auto edge = [&](float px, float py, float qx, float qy) {
      float nx = qy - py, ny = px - qx, len = std::hypot(nx, ny);
      return ((x - px) * nx + (y - py) * ny) / len;
    };
    float roof = std::max({edge(6, 30, 32, 6), edge(32, 6, 58, 30), edge(58, 30, 6, 30)});
    float body = Box(x, y, 32, 42, 18, 16);
    float door = Box(x, y, 32, 49, 6, 10);
    return Cut(Union(roof, body), door);
  });
  return id;
}

vg::TextureId Crack() {
  static vg::TextureId id = Draw(256, 256, [](float x, float y) {
    // Lines from an impact point, with a few cross cracks.
    const float cx = 150, cy = 110;
    const float rays[][2] = {{0, 0}, {256, 20}, {256, 170}, {200, 256}, {60, 256}, {0, 150}, {120, 0}};
    float d = 1e9f;
    for (auto& r : rays) d = std::min(d, Segment(x, y, cx, cy, r[0], r[1]));
    d = std::min(d, Segment(x, y, 90, 60, 210, 60));
    d = std::min(d, Segment(x, y, 110, 180, 230, 150));
    d = std::min(d, std::fabs(std::hypot(x - cx, y - cy) - 40));
    return d - 1.2f;
  });
  return id;
}

}  // namespace velgrim::art
