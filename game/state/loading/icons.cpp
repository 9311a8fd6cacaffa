/*
 * Draws the game's icons, the empty avatar and the language flags in code. Shapes other than Fill
 * come down to a bounding box and an inside test, which Cover samples and blends onto the canvas,
 * so the order of calls is the layering: later shapes lie over earlier ones. Coordinates are
 * absolute pixels with y growing downward. Sets of icons are returned as vectors, where only the
 * position tells which picture is which.
 */
#include "game/state/loading/icons.h"

#include <algorithm>
#include <cmath>

namespace velgrim {

namespace {
using Rgba = IconPainter::Rgba;
using P = IconPainter::P;

// The icons' coordinates are written for a 64-pixel square and do not scale with this value.
constexpr int kIcon = 64;
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kShadow{0, 0, 0, 70};
constexpr Rgba kGold{255, 196, 32, 255};
constexpr Rgba kGoldDark{214, 140, 16, 255};
constexpr Rgba kRed{226, 46, 46, 255};
constexpr Rgba kGrey{170, 176, 186, 255};
constexpr Rgba kDark{48, 52, 62, 255};

// Even-odd test: counts the edges crossed by a ray going right from the point; an odd count means
// inside. For the mission diamond and the point (32, 28), the two lower edges span that height and
// cross it at x = 56 and x = 8. Only 56 lies to the right, so the point is inside.
bool InPolygon(const std::vector<P>& pts, float x, float y) {
  bool in = false;
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    // The strict comparison on both ends counts a shared corner once and skips horizontal edges,
    // so the division below never has a zero divisor.
    if ((pts[i].y > y) != (pts[j].y > y) &&
        x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
      in = !in;
  }
  return in;
}

float SegmentDistance(P a, P b, float x, float y) {
  const float vx = b.x - a.x, vy = b.y - a.y;
  const float len2 = vx * vx + vy * vy;
  // Position of the nearest point along the segment, 0 at a and 1 at b; a segment of zero length
  // uses a. The clamp keeps it between the ends: from (0, 0) to (10, 0), the point (13, 4) gives
  // 1.3, clamped to 1, and a distance of 5.
  float t = len2 > 0 ? ((x - a.x) * vx + (y - a.y) * vy) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  const float dx = x - (a.x + t * vx), dy = y - (a.y + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}
}  // namespace

// Paints c wherever inside() holds, with smooth edges. The box only limits which pixels are tested
// and is rounded outward, so it must enclose the shape, and inside() must itself reject points
// beyond the edge. Parts outside the canvas are clipped here, so shapes may hang over it.
template <class Inside>
void IconPainter::Cover(float x0, float y0, float x1, float y1, Rgba c, Inside inside) {
  const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
  const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
  const int ix1 = std::min(img_.width - 1, static_cast<int>(std::ceil(x1)));
  const int iy1 = std::min(img_.height - 1, static_cast<int>(std::ceil(y1)));
  for (int y = iy0; y <= iy1; ++y) {
    uint8_t* row = img_.Row(y);
    for (int x = ix0; x <= ix1; ++x) {
      // Sixteen samples per pixel, at offsets 0.125, 0.375, 0.625 and 0.875 each way; the share
      // that hits scales the colour's alpha.
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          hits += inside(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f,
                         static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f)
                      ? 1
                      : 0;
      if (!hits) continue;
      const float a = static_cast<float>(c.a) / 255.0f * static_cast<float>(hits) / 16.0f;
      uint8_t* px = row + static_cast<size_t>(x) * 4;
      const float da = static_cast<float>(px[3]) / 255.0f;
      // Source-over blending on colours not multiplied by alpha, hence the division by the
      // resulting alpha in mix. Opaque white with 8 hits on a fully transparent pixel has a = 0.5
      // and oa = 0.5, so the colour stays 255 and the alpha becomes 128. On an opaque red of 226
      // the same hit gives 241.
      const float oa = a + da * (1 - a);
      auto mix = [&](uint8_t dst, unsigned char src) {
        // A fully transparent colour on a transparent pixel would otherwise divide by zero.
        if (oa <= 0) return static_cast<uint8_t>(0);
        return static_cast<uint8_t>(std::lround((static_cast<float>(src) * a + static_cast<float>(dst) * da * (1 - a)) / oa));
      };
      px[0] = mix(px[0], c.r);
      px[1] = mix(px[1], c.g);
      px[2] = mix(px[2], c.b);
      px[3] = static_cast<uint8_t>(std::lround(oa * 255.0f));
    }
  }
}

// Overwrites colour and alpha without blending, so it wipes whatever was drawn before.
void IconPainter::Fill(Rgba c) {
  for (size_t i = 0; i + 3 < img_.pixels.size(); i += 4) {
    img_.pixels[i] = c.r;
    img_.pixels[i + 1] = c.g;
    img_.pixels[i + 2] = c.b;
    img_.pixels[i + 3] = c.a;
  }
}

void IconPainter::Rect(float x0, float y0, float x1, float y1, Rgba c, float radius) {
  Cover(x0, y0, x1, y1, c, [=](float x, float y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    // The nearest point of the rectangle shrunk by radius; a sample belongs to the shape if it is
    // within radius of it, which rounds only the corners. The radius must not exceed half the
    // shorter side, or clamp gets a low bound above its high one. The sneaker's sole, 6 high with
    // radius 3, is exactly at that limit.
    const float cx = std::clamp(x, x0 + radius, x1 - radius), cy = std::clamp(y, y0 + radius, y1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  });
}

void IconPainter::Circle(float cx, float cy, float r, Rgba c) {
  Cover(cx - r, cy - r, cx + r, cy + r, c, [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
}

// Compares squared distances, which spares the square root. The hole is left unpainted, so what
// was drawn there earlier stays visible.
void IconPainter::Ring(float cx, float cy, float r0, float r1, Rgba c) {
  Cover(cx - r1, cy - r1, cx + r1, cy + r1, c, [=](float x, float y) {
    const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d <= r1 * r1 && d >= r0 * r0;
  });
}

void IconPainter::Polygon(const std::vector<P>& pts, Rgba c) {
  // Must come before pts[0] is read. The outline needs no repeated first point, since InPolygon
  // joins the last to the first.
  if (pts.size() < 3) return;
  float x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
  for (const P& p : pts) {
    x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
  }
  Cover(x0, y0, x1, y1, c, [&](float x, float y) { return InPolygon(pts, x, y); });
}

// Alternates outer corners (r1, even i) and inner ones (r0, odd i), starting with a tip at
// turnDeg. Five points give ten corners 36 degrees apart. As y grows downward, -90 turns the first
// tip straight up.
void IconPainter::Star(float cx, float cy, float r0, float r1, int points, Rgba c, float turnDeg) {
  std::vector<P> pts;
  for (int i = 0; i < points * 2; ++i) {
    const float a = (turnDeg + 180.0f * static_cast<float>(i) / static_cast<float>(points)) * 3.14159265f / 180.0f;
    const float r = (i % 2 == 0) ? r1 : r0;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  Polygon(pts, c);
}

// Round-ended, because the distance is taken to the segment's ends too. The box is widened by half
// the width to make room for those ends.
void IconPainter::Line(P a, P b, float w, Rgba c) {
  const float h = w * 0.5f;
  Cover(std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h, std::max(a.y, b.y) + h, c,
        [=](float x, float y) { return SegmentDistance(a, b, x, y) <= h; });
}

// ---- icons --------------------------------------------------------------------------------

namespace {

vg::Image Hoverboard() {
  IconPainter p(kIcon, kIcon);
  // The same outline as the board, moved by 2 right and 4 down; move both together. It is drawn
  // first so that the board covers most of it.
  p.Polygon({{8, 44}, {48, 14}, {58, 22}, {18, 52}}, kShadow);
  p.Polygon({{6, 40}, {46, 10}, {56, 18}, {16, 48}}, {236, 64, 160, 255});
  p.Line({14, 40}, {48, 15}, 4, kWhite);
  p.Circle(18, 50, 4, kDark);
  p.Circle(48, 28, 4, kDark);
  return p.image();
}

vg::Image Sneaker() {
  IconPainter p(kIcon, kIcon);
  p.Polygon({{8, 46}, {10, 28}, {26, 26}, {34, 36}, {56, 40}, {58, 50}, {8, 50}}, {64, 196, 96, 255});
  p.Rect(6, 48, 60, 54, kWhite, 3);
  p.Line({18, 32}, {24, 38}, 3, kWhite);
  p.Line({24, 30}, {30, 38}, 3, kWhite);
  p.Polygon({{10, 28}, {2, 18}, {14, 22}}, kWhite);  // a little wing
  return p.image();
}

vg::Image Magnet() {
  IconPainter p(kIcon, kIcon);
  // Upper half of a ring around (32, 30) with radii 10 and 22. It meets y = 30 at x 10 to 22 and
  // 42 to 54, exactly where the two legs below begin.
  p.Cover(10, 8, 54, 30, kRed, [](float x, float y) {
    const float d = (x - 32) * (x - 32) + (y - 30) * (y - 30);
    return y <= 30 && d <= 22 * 22 && d >= 10 * 10;
  });
  p.Rect(10, 30, 22, 46, kRed);
  p.Rect(42, 30, 54, 46, kRed);
  p.Rect(10, 46, 22, 56, kGrey);
  p.Rect(42, 46, 54, 56, kGrey);
  return p.image();
}

vg::Image Jetpack() {
  IconPainter p(kIcon, kIcon);
  p.Polygon({{16, 46}, {22, 60}, {28, 46}}, {255, 140, 0, 255});
  p.Polygon({{36, 46}, {42, 60}, {48, 46}}, {255, 140, 0, 255});
  p.Rect(12, 10, 30, 48, kGrey, 8);
  p.Rect(34, 10, 52, 48, kGrey, 8);
  p.Rect(26, 18, 38, 40, kDark, 3);
  return p.image();
}

vg::Image Multiplier() {
  IconPainter p(kIcon, kIcon);
  p.Star(32, 32, 14, 29, 5, {160, 80, 240, 255});
  p.Line({22, 24}, {36, 42}, 5, kWhite);
  p.Line({36, 24}, {22, 42}, 5, kWhite);
  p.Line({40, 26}, {46, 24}, 3, kWhite);  // a small "2"
  p.Line({46, 24}, {46, 32}, 3, kWhite);
  p.Line({46, 32}, {40, 40}, 3, kWhite);
  p.Line({40, 40}, {47, 40}, 3, kWhite);
  return p.image();
}

vg::Image Hoverbike() {
  IconPainter p(kIcon, kIcon);
  p.Rect(8, 26, 56, 40, {40, 120, 230, 255}, 7);
  p.Rect(20, 18, 40, 28, {150, 200, 255, 255}, 4);
  p.Circle(16, 46, 7, kDark);
  p.Circle(48, 46, 7, kDark);
  p.Circle(16, 46, 3, {120, 230, 255, 255});
  p.Circle(48, 46, 3, {120, 230, 255, 255});
  return p.image();
}

vg::Image Coin() {
  IconPainter p(kIcon, kIcon);
  p.Circle(33, 34, 26, kShadow);
  // Radius 26 under a face of radius 21 leaves a rim 5 pixels wide.
  p.Circle(32, 32, 26, kGoldDark);
  p.Circle(32, 32, 21, kGold);
  p.Rect(28, 18, 36, 46, kGoldDark, 3);
  return p.image();
}

vg::Image Key() {
  IconPainter p(kIcon, kIcon);
  const Rgba blue{70, 160, 255, 255};
  p.Ring(20, 32, 6, 13, blue);
  // Starts at 31, inside the ring's right edge at 20 + 13 = 33, so no gap shows between them.
  p.Rect(31, 28, 58, 36, blue, 2);
  p.Rect(46, 36, 52, 46, blue);
  p.Rect(38, 36, 43, 43, blue);
  return p.image();
}

vg::Image Rocket() {
  IconPainter p(kIcon, kIcon);
  p.Polygon({{24, 46}, {32, 60}, {40, 46}}, {255, 150, 0, 255});
  p.Polygon({{20, 40}, {12, 52}, {24, 48}}, kRed);
  p.Polygon({{44, 40}, {52, 52}, {40, 48}}, kRed);
  // Drawn after the flame and the fins so that it hides their inner parts.
  p.Polygon({{32, 4}, {44, 20}, {44, 48}, {20, 48}, {20, 20}}, {235, 238, 245, 255});
  p.Circle(32, 26, 6, {70, 160, 255, 255});
  return p.image();
}

vg::Image Booster() {
  IconPainter p(kIcon, kIcon);
  p.Circle(32, 32, 28, {40, 190, 110, 255});
  p.Polygon({{32, 10}, {50, 32}, {39, 32}, {39, 52}, {25, 52}, {25, 32}, {14, 32}}, kWhite);
  return p.image();
}

}  // namespace

// Not in TypeItems order: the hoverboard comes first here although its TypeItems value is 7.
std::vector<vg::Image> PaintItemIcons() {
  return {Hoverboard(), Sneaker(), Magnet(), Jetpack(), Multiplier(), Hoverbike()};
}

// In the order of Balance's first five values (coins, keys, hoverboards, headStarts,
// scoreBoosters), so a reward kind can index the result; keep the two in step.
std::vector<vg::Image> PaintBonusIcons() { return {Coin(), Key(), Hoverboard(), Rocket(), Booster()}; }

// Each picture gets its own painter, so nothing drawn for one shows in the next.
std::vector<vg::Image> PaintMissionIcons() {
  std::vector<vg::Image> out;
  {
    IconPainter p(kIcon, kIcon);  // star
    p.Star(32, 33, 12, 28, 5, kGold);
    out.push_back(p.image());
  }
  {
    IconPainter p(kIcon, kIcon);  // heart
    p.Circle(22, 24, 13, kRed);
    p.Circle(42, 24, 13, kRed);
    p.Polygon({{10, 30}, {54, 30}, {32, 56}}, kRed);
    out.push_back(p.image());
  }
  {
    IconPainter p(kIcon, kIcon);  // diamond
    p.Polygon({{32, 6}, {56, 28}, {32, 58}, {8, 28}}, {80, 220, 255, 255});
    // Shares the top and bottom corners of the outer shape but is half as wide, which reads as a
    // lighter middle facet.
    p.Polygon({{32, 6}, {44, 28}, {32, 58}, {20, 28}}, {170, 240, 255, 255});
    out.push_back(p.image());
  }
  {
    IconPainter p(kIcon, kIcon);  // clover
    const Rgba g{40, 170, 70, 255};
    p.Circle(32, 18, 12, g);
    p.Circle(19, 36, 12, g);
    p.Circle(45, 36, 12, g);
    p.Line({32, 36}, {36, 60}, 5, g);
    out.push_back(p.image());
  }
  {
    IconPainter p(kIcon, kIcon);  // bell
    p.Polygon({{32, 8}, {46, 20}, {50, 46}, {14, 46}, {18, 20}}, kGold);
    p.Rect(10, 44, 54, 50, kGoldDark, 3);
    p.Circle(32, 54, 5, kGoldDark);
    out.push_back(p.image());
  }
  {
    IconPainter p(kIcon, kIcon);  // crown
    p.Polygon({{8, 50}, {8, 18}, {20, 32}, {32, 12}, {44, 32}, {56, 18}, {56, 50}}, kGold);
    p.Circle(32, 40, 5, kRed);
    out.push_back(p.image());
  }
  return out;
}

vg::Image PaintHeadStartIcon() { return Rocket(); }
vg::Image PaintScoreBoosterIcon() { return Booster(); }

vg::Image PaintAvatarNull() {
  IconPainter p(128, 128);
  p.Fill({206, 212, 222, 255});
  p.Circle(64, 48, 24, {150, 158, 172, 255});
  // Centred on the bottom edge, so Cover clips the lower half and the shoulders fill rows 82 to
  // 127.
  p.Circle(64, 128, 46, {150, 158, 172, 255});
  return p.image();
}

// The match is exact and in upper case; a code that matches none of the branches gets the EN flag.
vg::Image PaintFlag(const std::string& code) {
  const int w = 96, h = 64;
  IconPainter p(w, h);
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  // Equal bands from top to bottom. A colour listed twice makes a double band: ES passes four
  // colours, so each step is 16 rows and its yellow takes 32.
  auto hbands = [&](std::initializer_list<Rgba> cs) {
    float y = 0, step = H / static_cast<float>(cs.size());
    for (Rgba c : cs) { p.Rect(0, y, W, y + step, c); y += step; }
  };
  auto vbands = [&](std::initializer_list<Rgba> cs) {
    float x = 0, step = W / static_cast<float>(cs.size());
    for (Rgba c : cs) { p.Rect(x, 0, x + step, H, c); x += step; }
  };
  const Rgba red{206, 17, 38, 255}, blue{0, 57, 166, 255}, yellow{255, 206, 0, 255}, green{0, 122, 61, 255};
  if (code == "RU") hbands({kWhite, {0, 57, 166, 255}, {213, 43, 30, 255}});
  else if (code == "FR") vbands({{0, 35, 149, 255}, kWhite, {237, 41, 57, 255}});
  else if (code == "DE") hbands({{0, 0, 0, 255}, {221, 0, 0, 255}, {255, 206, 0, 255}});
  else if (code == "ES") { hbands({{170, 21, 27, 255}, {241, 191, 0, 255}, {241, 191, 0, 255}, {170, 21, 27, 255}}); }
  else if (code == "PT") {
    p.Rect(0, 0, W * 0.4f, H, {0, 102, 0, 255});
    p.Rect(W * 0.4f, 0, W, H, {255, 0, 0, 255});
    p.Circle(W * 0.4f, H * 0.5f, 13, yellow);
    p.Circle(W * 0.4f, H * 0.5f, 8, red);
  } else if (code == "SA") {
    p.Fill({0, 108, 53, 255});
    p.Rect(18, 24, 78, 30, kWhite, 2);
    p.Rect(24, 40, 72, 44, kWhite, 2);
  } else if (code == "JP") {
    p.Fill(kWhite);
    p.Circle(W * 0.5f, H * 0.5f, 18, {188, 0, 45, 255});
  } else if (code == "KR") {
    p.Fill(kWhite);
    p.Circle(48, 32, 16, blue);
    // Paints the upper half of the blue disc red (256 is 16 squared). The two discs of radius 8
    // that follow, red on the left and blue on the right, bend the straight border into a wave.
    p.Cover(32, 16, 64, 32, red, [](float x, float y) {
      return (x - 48) * (x - 48) + (y - 32) * (y - 32) <= 256 && y <= 32;
    });
    p.Circle(40, 32, 8, red);
    p.Circle(56, 32, 8, blue);
    for (float dx : {-30.0f, 30.0f})
      for (float dy : {-18.0f, 18.0f}) p.Line({48 + dx - 4, 32 + dy - 3}, {48 + dx + 4, 32 + dy + 3}, 3, {0, 0, 0, 255});
  } else if (code == "CN") {
    p.Fill({222, 41, 16, 255});
    p.Star(20, 18, 4.5f, 11, 5, yellow);
    for (auto [x, y] : {std::pair{36.0f, 8.0f}, {42.0f, 15.0f}, {42.0f, 25.0f}, {36.0f, 31.0f}}) p.Star(x, y, 1.6f, 4, 5, yellow);
  } else if (code == "VN") {
    p.Fill({218, 37, 29, 255});
    p.Star(W * 0.5f, H * 0.52f, 8, 20, 5, yellow);
  } else {  // EN
    p.Fill({1, 33, 105, 255});
    // The order makes the borders: red 4 wide over white 12 leaves 4 of white on each side. The
    // upright cross then covers the diagonals and is built the same way, red 10 over white 18.
    p.Line({0, 0}, {W, H}, 12, kWhite);
    p.Line({W, 0}, {0, H}, 12, kWhite);
    p.Line({0, 0}, {W, H}, 4, {200, 16, 46, 255});
    p.Line({W, 0}, {0, H}, 4, {200, 16, 46, 255});
    p.Rect(W * 0.5f - 9, 0, W * 0.5f + 9, H, kWhite);
    p.Rect(0, H * 0.5f - 9, W, H * 0.5f + 9, kWhite);
    p.Rect(W * 0.5f - 5, 0, W * 0.5f + 5, H, {200, 16, 46, 255});
    p.Rect(0, H * 0.5f - 5, W, H * 0.5f + 5, {200, 16, 46, 255});
  }
  (void)green;
  return p.image();
}

}  // namespace velgrim
