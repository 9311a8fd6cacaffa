#pragma once
// The game's small pictures, painted at start-up: power-up and reward icons, the mission
// token icons, the empty avatar and the eleven language flags.
#include <string>
#include <vector>

#include "engine/render/image.h"

namespace velgrim {

// A little anti-aliased painter on an RGBA image (4x4 samples per pixel).
class IconPainter {
 public:
  struct Rgba { unsigned char r, g, b, a; };
  struct P { float x, y; };

  IconPainter(int w, int h) : img_(w, h, 4) {}
  vg::Image& image() { return img_; }

  void Fill(Rgba c);
  void Rect(float x0, float y0, float x1, float y1, Rgba c, float radius = 0);
  void Circle(float cx, float cy, float r, Rgba c);
  void Ring(float cx, float cy, float r0, float r1, Rgba c);
  void Polygon(const std::vector<P>& pts, Rgba c);
  void Star(float cx, float cy, float r0, float r1, int points, Rgba c, float turnDeg = -90);
  // A stroke of width w between two points.
  void Line(P a, P b, float w, Rgba c);
  // Any shape: inside(x, y) says whether a sample point is covered; only the box is scanned.
  template <class Inside>
  void Cover(float x0, float y0, float x1, float y1, Rgba c, Inside inside);

 private:
  vg::Image img_;
};

// Icons by the index the record uses them at.
std::vector<vg::Image> PaintItemIcons();     // 0 hoverboard, 1 sneaker, 2 magnet, 3 jetpack, 4 2x, 5 hoverbike
std::vector<vg::Image> PaintBonusIcons();    // 0 coins, 1 keys, 2 hoverboards, 3 head starts, 4 score boosters
std::vector<vg::Image> PaintMissionIcons();  // the mission token kinds
vg::Image PaintHeadStartIcon();
vg::Image PaintScoreBoosterIcon();
vg::Image PaintAvatarNull();
// One flag per language code (EN RU FR DE ES PT SA JP KR CN VN).
vg::Image PaintFlag(const std::string& code);

}  // namespace velgrim
