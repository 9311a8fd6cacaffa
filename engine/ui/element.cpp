/*
 * Inverts a widget's map, so that screen points can be tested in local space, and finds the screen
 * box of a transformed rect.
 */
#include "engine/ui/element.h"

#include <cmath>

namespace vg::ui {

bool Affine2::Invert(Affine2& out) const {
  float det = a * d - b * c;
  if (std::fabs(det) < 1e-12f) {
    out = {};
    return false;
  }
  float inv = 1.0f / det;
  out.a = d * inv;
  out.b = -b * inv;
  out.c = -c * inv;
  out.d = a * inv;
  // Uses the inverted factors just stored: scale 2 with tx 10 gives a = 0.5 and tx = -5.
  out.tx = -(out.a * tx + out.c * ty);
  out.ty = -(out.b * tx + out.d * ty);
  return true;
}

Rect BoundsOnScreen(const Affine2& m, const Rect& r) {
  Vec2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.xMax(), r.y}), m.Apply({r.xMax(), r.yMax()}), m.Apply({r.x, r.yMax()})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, p[i].x);
    x1 = std::max(x1, p[i].x);
    y0 = std::min(y0, p[i].y);
    y1 = std::max(y1, p[i].y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace vg::ui
