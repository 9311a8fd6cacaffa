/*
 * Paints small portraits pixel by pixel and brings other pictures to the same square size.
 * GeneratedAvatar starts each pixel from a vertical gradient and blends the parts of the figure
 * over it from back to front, each weighted by Coverage so that its edges come out smooth. All
 * measures are fractions of the side, so the drawing scales with it. SquareProfilePicture works
 * apart from this and averages source pixels. Both give RGBA and keep no state between calls.
 */
#include "game/social/avatar_art.h"

#include <algorithm>
#include <cmath>

namespace velgrim {

namespace {

struct Rgb {
  float r, g, b;
};

struct Palette {
  Rgb top, bottom;  // the background's gradient
  Rgb skin, hair, shirt;
  int hairStyle;   // 0 short, 1 long, 2 bun, 3 spiky
};

// One row for each avatar, in the field order of Palette. Raising kGeneratedAvatarCount without
// adding a row would leave a zero-filled palette, which paints a black portrait.
constexpr Palette kPalettes[kGeneratedAvatarCount] = {
    {{0.22f, 0.55f, 0.95f}, {0.10f, 0.22f, 0.55f}, {0.96f, 0.80f, 0.66f}, {0.25f, 0.16f, 0.10f}, {1.0f, 0.72f, 0.10f}, 0},
    {{0.95f, 0.45f, 0.55f}, {0.55f, 0.15f, 0.35f}, {0.78f, 0.56f, 0.40f}, {0.10f, 0.08f, 0.08f}, {0.20f, 0.75f, 0.80f}, 1},
    {{0.30f, 0.80f, 0.45f}, {0.08f, 0.40f, 0.25f}, {0.55f, 0.36f, 0.24f}, {0.05f, 0.05f, 0.06f}, {0.95f, 0.35f, 0.30f}, 2},
    {{1.00f, 0.70f, 0.20f}, {0.80f, 0.35f, 0.10f}, {0.98f, 0.86f, 0.74f}, {0.85f, 0.55f, 0.15f}, {0.25f, 0.35f, 0.85f}, 3},
    {{0.60f, 0.45f, 0.95f}, {0.28f, 0.16f, 0.55f}, {0.88f, 0.68f, 0.52f}, {0.55f, 0.20f, 0.12f}, {0.30f, 0.85f, 0.45f}, 1},
    {{0.25f, 0.80f, 0.85f}, {0.08f, 0.35f, 0.45f}, {0.40f, 0.27f, 0.18f}, {0.85f, 0.85f, 0.88f}, {0.95f, 0.55f, 0.15f}, 0},
};

// Coverage of a shape at a pixel, from 4 x 4 samples.
template <class Inside>
float Coverage(int px, int py, Inside inside) {
  // The samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in each direction. A shape over
  // its left half takes 8 of 16 and gives 0.5.
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx)
      if (inside(px + (sx + 0.5f) / 4.0f, py + (sy + 0.5f) / 4.0f)) ++hits;
  return hits / 16.0f;
}

bool InEllipse(float x, float y, float cx, float cy, float rx, float ry) {
  const float dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0f;
}

// An a of 0 keeps the pixel and 1 replaces it; 0.2 blended towards 1.0 by 0.5 gives 0.6.
void Blend(float* px, Rgb c, float a) {
  px[0] += (c.r - px[0]) * a;
  px[1] += (c.g - px[1]) * a;
  px[2] += (c.b - px[2]) * a;
}

Rgb Darker(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }

}  // namespace

vg::Image GeneratedAvatar(int index) {
  const int n = kGeneratedAvatarCount;
  // The remainder keeps the sign of a negative index, hence the second step: -1 gives -1, then 5,
  // so it picks the last portrait, while 6 picks the first.
  const Palette& p = kPalettes[((index % n) + n) % n];
  const int side = kProfilePictureSide;
  vg::Image img(side, side, 4);
  const float s = static_cast<float>(side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Divided by s - 1 so that the last row reaches the bottom colour exactly.
      const float t = y / (s - 1);
      float c[3] = {p.top.r + (p.bottom.r - p.top.r) * t, p.top.g + (p.bottom.g - p.top.g) * t,
                    p.top.b + (p.bottom.b - p.top.b) * t};
      // Shoulders, neck, then the head with its hair behind and on top.
      const float cx = s * 0.5f;
      // Long hair goes down first, so shirt, neck and head cover its middle and leave it showing
      // at the sides.
      if (p.hairStyle == 1)
        Blend(c, p.hair, Coverage(x, y, [&](float u, float v) { return InEllipse(u, v, cx, s * 0.50f, s * 0.27f, s * 0.30f); }));
      Blend(c, p.shirt, Coverage(x, y, [&](float u, float v) { return InEllipse(u, v, cx, s * 1.02f, s * 0.40f, s * 0.30f); }));
      // The neck runs from 0.55 to 0.76 of the side: the head, drawn next and reaching 0.67, hides
      // its top, and its lower end overlaps the shirt, which begins at 0.72. The darker skin sets
      // the chin off.
      Blend(c, Darker(p.skin, 0.9f), Coverage(x, y, [&](float u, float v) {
              return u > cx - s * 0.07f && u < cx + s * 0.07f && v > s * 0.55f && v < s * 0.76f;
            }));
      Blend(c, p.skin, Coverage(x, y, [&](float u, float v) { return InEllipse(u, v, cx, s * 0.44f, s * 0.20f, s * 0.23f); }));
      Blend(c, p.hair, Coverage(x, y, [&](float u, float v) {
              switch (p.hairStyle) {
                // A cap with a smaller ellipse above it; they overlap between 0.19 and 0.25 of the
                // side, so the bun does not float.
                case 2: return InEllipse(u, v, cx, s * 0.31f, s * 0.21f, s * 0.12f) || InEllipse(u, v, cx, s * 0.17f, s * 0.09f, s * 0.08f);
                case 3: {
                  if (v > s * 0.33f) return false;
                  // A sawtooth that repeats every 0.08 of the side, about 10 pixels at 128. Adding
                  // s keeps the value positive, since fmod of a negative number would be negative.
                  const float phase = std::fmod((u - cx + s) / (s * 0.08f), 1.0f);
                  // The upper limit of the hair zigzags between 0.16 of the side at phase 0.5 and
                  // 0.24 at phase 0; the ellipse bounds it as well.
                  const float spike = s * 0.16f + std::fabs(phase - 0.5f) * s * 0.16f;
                  return InEllipse(u, v, cx, s * 0.33f, s * 0.22f, s * 0.14f) && v > spike;
                }
                // Styles 0 and 1 share this cap. It is cut at 0.36 because the full ellipse would
                // reach 0.44, the middle of the eyes.
                default: return InEllipse(u, v, cx, s * 0.32f, s * 0.21f, s * 0.12f) && v < s * 0.36f;
              }
            }));
      // Eyes and a smile.
      Blend(c, {0.1f, 0.1f, 0.12f}, Coverage(x, y, [&](float u, float v) {
              return InEllipse(u, v, cx - s * 0.075f, s * 0.44f, s * 0.022f, s * 0.03f) ||
                     InEllipse(u, v, cx + s * 0.075f, s * 0.44f, s * 0.022f, s * 0.03f);
            }));
      // The smile is what is left of one ellipse after a slightly higher one is taken out: at the
      // centre it runs from 0.54 to 0.56 of the side, some 2.5 pixels.
      Blend(c, Darker(p.skin, 0.55f), Coverage(x, y, [&](float u, float v) {
              return InEllipse(u, v, cx, s * 0.52f, s * 0.07f, s * 0.04f) && !InEllipse(u, v, cx, s * 0.505f, s * 0.07f, s * 0.035f);
            }));
      uint8_t* out = img.Row(y) + x * 4;
      // Adding 0.5 rounds to the nearest value, where the cast alone would cut down.
      for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
      out[3] = 255;
    }
  }
  return img;
}

vg::Image SquareProfilePicture(const vg::Image& picture) {
  // Channel counts other than 1 and 4 also give an empty picture, so callers must test the result.
  if (picture.empty() || (picture.channels != 4 && picture.channels != 1)) return {};
  const int square = std::min(picture.width, picture.height);
  // A 300 x 200 picture gives a square of 200 from x0 = 50, y0 = 0. An odd remainder leaves the
  // extra pixel on the right or bottom.
  const int x0 = (picture.width - square) / 2, y0 = (picture.height - square) / 2;
  const int side = kProfilePictureSide;
  vg::Image out(side, side, 4);
  // Each output pixel averages the source pixels it covers (a box filter; nearest when enlarging).
  const double step = static_cast<double>(square) / side;
  for (int y = 0; y < side; ++y) {
    const int sy0 = y0 + static_cast<int>(y * step);
    // At least one row, so count cannot be zero in the division below. From a square of 64 the
    // step is 0.5, and output rows 0 and 1 both read source row 0; from 200 it is 1.5625, and
    // output row 1 averages source rows 1 and 2.
    const int sy1 = std::max(sy0 + 1, y0 + static_cast<int>((y + 1) * step));
    for (int x = 0; x < side; ++x) {
      const int sx0 = x0 + static_cast<int>(x * step);
      const int sx1 = std::max(sx0 + 1, x0 + static_cast<int>((x + 1) * step));
      unsigned long sum[4] = {0, 0, 0, 0};
      unsigned long count = 0;
      for (int sy = sy0; sy < sy1; ++sy) {
        const uint8_t* row = picture.Row(sy);
        for (int sx = sx0; sx < sx1; ++sx) {
          // A one-channel picture puts its value into all three colours and gets full alpha.
          for (int k = 0; k < 4; ++k) sum[k] += picture.channels == 4 ? row[sx * 4 + k] : (k == 3 ? 255 : row[sx]);
          ++count;
        }
      }
      uint8_t* o = out.Row(y) + x * 4;
      for (int k = 0; k < 4; ++k) o[k] = static_cast<uint8_t>(sum[k] / count);
    }
  }
  return out;
}

}  // namespace velgrim
