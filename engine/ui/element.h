#pragma once
// Shared pieces of the interface widgets: the 2D affine map from a widget's local space to
// screen pixels, the common base of interface components, and the layout description.
//
// Canvas space: units of the 480 x 800 reference size, y up. A widget's local space has its
// origin at its pivot; its rect is given relative to that point.
#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/draw2d.h"

namespace vg::ui {

class Canvas;

// p' = (a*x + c*y + tx, b*x + d*y + ty)
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  constexpr Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  constexpr Affine2 operator*(const Affine2& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
            a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  // False (and identity) when the map is degenerate, e.g. a widget scaled to zero.
  bool Invert(Affine2& out) const;
  bool axisAligned() const { return b == 0 && c == 0; }
};

// Screen-axis bounding box of a local rect.
Rect BoundsOnScreen(const Affine2& m, const Rect& local);

// Base of every interface component, so the canvas finds the parts it needs with one cast.
class UiComponent : public Component {
 public:
  enum Flags : uint8_t { kRect = 1, kGraphic = 2, kGroup = 4, kClip = 8, kSelectable = 16 };
  uint8_t uiFlags() const { return uiFlags_; }

 protected:
  explicit UiComponent(uint8_t flags) : uiFlags_(flags) {}

 private:
  uint8_t uiFlags_;
};

// Common anchor points (x right, y up, 0..1 of the parent rect).
inline constexpr Vec2 kTopLeft{0, 1}, kTop{0.5f, 1}, kTopRight{1, 1};
inline constexpr Vec2 kLeft{0, 0.5f}, kCenter{0.5f, 0.5f}, kRight{1, 0.5f};
inline constexpr Vec2 kBottomLeft{0, 0}, kBottom{0.5f, 0}, kBottomRight{1, 0};

// Where a widget sits in its parent.
struct Layout {
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position{};        // pivot offset from the anchor reference point
  Vec2 sizeDelta{100, 100};  // size minus the anchored span of the parent

  // A box of a fixed size whose corner or edge named by `anchor` is `position` away from the
  // same point of the parent: At({20, -20}, {100, 40}, kTopLeft) is 20 in from the left and
  // 20 down from the top.
  static Layout At(Vec2 position, Vec2 size, Vec2 anchor = kCenter) {
    return {anchor, anchor, anchor, position, size};
  }
  // Stretches over the parent with insets from its left, top, right and bottom edges.
  static Layout Fill(float left = 0, float top = 0, float right = 0, float bottom = 0) {
    return {{0, 0}, {1, 1}, {0.5f, 0.5f}, {(left - right) * 0.5f, (bottom - top) * 0.5f}, {-(left + right), -(top + bottom)}};
  }
  // Full parent width (with side insets) and a fixed height, its top `top` below the parent's top.
  static Layout TopRow(float top, float height, float left = 0, float right = 0) {
    return {{0, 1}, {1, 1}, {0.5f, 1}, {(left - right) * 0.5f, -top}, {-(left + right), height}};
  }
};

}  // namespace vg::ui
