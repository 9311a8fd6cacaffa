/*
 * Paints the icon point by point and encodes it as PNG. A pure function maps each position in a
 * unit square to a colour, so the same size gives the same picture on each run. It layers back to
 * front, with later assignments covering earlier ones, and the drawing loop averages sixteen such
 * points per pixel.
 */
#include "server/share_icon.h"

#include <algorithm>
#include <cmath>

namespace velgrim::server {
namespace {

struct Rgba {
  float r, g, b, a;
};

Rgba Mix(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Projects the point onto the segment and clamps to its ends, which gives strokes round caps. The
// two ends must differ, or the division is by zero.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  float vx = bx - ax, vy = by - ay;
  float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
  float dx = px - (ax + vx * t), dy = py - (ay + vy * t);
  return std::sqrt(dx * dx + dy * dy);
}

// The scene in a unit square, y down: dusk sky over a skyline, the three-lane track running to
// the horizon, and a gold coin stamped with a V.
Rgba Scene(float x, float y) {
  constexpr float kHorizon = 0.47f;
  // Rounded icon corners.
  constexpr float kCorner = 0.16f;
  // Clamping moves only points near the border, so the distance test bites only in the corners:
  // (0.02, 0.02) lies 0.198 from (0.16, 0.16) and turns transparent, while (0.02, 0.5) is 0.14
  // away and stays.
  float cx = std::clamp(x, kCorner, 1 - kCorner), cy = std::clamp(y, kCorner, 1 - kCorner);
  if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > kCorner * kCorner) return {0, 0, 0, 0};

  Rgba c;
  if (y < kHorizon) {
    c = Mix({0.16f, 0.10f, 0.38f, 1}, {0.98f, 0.55f, 0.30f, 1}, y / kHorizon);
    // Skyline: blocks of varying height, deterministic from the column.
    int column = static_cast<int>(x * 18);
    float height = 0.05f + 0.11f * std::fabs(std::sin(column * 2.17f + 0.6f));
    if (y > kHorizon - height) c = {0.20f, 0.12f, 0.30f, 1};
    if (y > kHorizon - height && std::fmod(x * 18, 1.0f) < 0.12f) c = {0.14f, 0.08f, 0.22f, 1};
  } else {
    float depth = (y - kHorizon) / (1 - kHorizon);  // 0 at the horizon, 1 at the bottom
    // The 0.02 keeps the division below finite at the horizon.
    float half = 0.02f + 0.52f * depth;             // half width of the track
    float u = (x - 0.5f) / half;                     // -1..1 across the track
    if (std::fabs(u) > 1) {
      c = Mix({0.23f, 0.35f, 0.22f, 1}, {0.15f, 0.27f, 0.14f, 1}, depth);
    } else {
      c = Mix({0.33f, 0.32f, 0.36f, 1}, {0.42f, 0.41f, 0.45f, 1}, depth);
      // Two lane lines, dashed in perspective.
      float line = std::min(std::fabs(u - 1.0f / 3), std::fabs(u + 1.0f / 3)) * half;
      // The reciprocal falls from 12.5 at the horizon to about 0.93 at the bottom, so dashes
      // lengthen towards the viewer.
      float dash = std::fmod(1.0f / (depth + 0.08f), 1.0f);
      if (line < 0.004f + 0.008f * depth && dash < 0.5f) c = {0.95f, 0.92f, 0.80f, 1};
      if (std::fabs(u) > 0.94f) c = {0.80f, 0.22f, 0.20f, 1};  // kerbs
    }
  }

  // The coin.
  constexpr float kCx = 0.5f, kCy = 0.36f, kR = 0.2f;
  float d = std::sqrt((x - kCx) * (x - kCx) + (y - kCy) * (y - kCy));
  if (d < kR + 0.012f) {
    Rgba coin = d > kR ? Rgba{0.45f, 0.28f, 0.05f, 1}
                       : Mix({1.0f, 0.88f, 0.35f, 1}, {0.93f, 0.62f, 0.10f, 1}, (y - (kCy - kR)) / (2 * kR));
    if (d > kR * 0.82f && d <= kR) coin = Mix(coin, {0.80f, 0.50f, 0.05f, 1}, 0.6f);
    float v = std::min(SegmentDistance(x, y, kCx - 0.085f, kCy - 0.09f, kCx, kCy + 0.095f),
                       SegmentDistance(x, y, kCx + 0.085f, kCy - 0.09f, kCx, kCy + 0.095f));
    // The wide dark stroke goes first; the narrower light one over it leaves an outline.
    if (v < 0.028f) coin = {0.62f, 0.34f, 0.04f, 1};
    if (v < 0.018f) coin = {0.99f, 0.96f, 0.80f, 1};
    c = coin;
  }
  return c;
}

}  // namespace

vg::Image DrawShareIcon(int size) {
  vg::Image img(size, size, 4);
  constexpr int kSamples = 4;  // per axis, for smooth edges
  for (int py = 0; py < size; ++py) {
    uint8_t* row = img.Row(py);
    for (int px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Rgba s = Scene((px + (sx + 0.5f) / kSamples) / size, (py + (sy + 0.5f) / kSamples) / size);
          // Colours are weighted by alpha so that transparent black samples don't darken the
          // rounded edges. With 4 of 16 samples opaque at red 0.8, r is 3.2 and a is 4: red stays
          // 0.8 and alpha becomes 64.
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      }
      auto to8 = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
      float n = kSamples * kSamples;
      row[4 * px + 0] = to8(a > 0 ? r / a : 0);
      row[4 * px + 1] = to8(a > 0 ? g / a : 0);
      row[4 * px + 2] = to8(a > 0 ? b / a : 0);
      row[4 * px + 3] = to8(a / n);
    }
  }
  return img;
}

std::vector<uint8_t> ShareIconPng(int size) { return vg::EncodePng(DrawShareIcon(size)); }

}  // namespace velgrim::server
