#pragma once
// Rect layout of an interface object inside its parent's rect.
//
// The anchors (0..1 of the parent rect, y up) give a reference span in the parent; the size
// is that span plus sizeDelta; the pivot (0..1 of the own rect) sits at the anchor reference
// point plus the anchored position. The anchored position IS transform.localPosition (x, y),
// and the widget is rotated (about z) and scaled by transform.localRotation / localScale
// around its pivot, so clips that move, turn and scale objects animate widgets as well.
//
// Objects under a canvas without a RectTransform take their parent's rect, offset by their
// local position.
#include "engine/ui/element.h"

namespace vg::ui {

class RectTransform : public UiComponent {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};

  RectTransform() : UiComponent(kRect) {}

  Vec2 anchoredPosition() const { return {transform().localPosition.x, transform().localPosition.y}; }
  void SetAnchoredPosition(Vec2 p) {
    transform().localPosition.x = p.x;
    transform().localPosition.y = p.y;
  }
  void Apply(const Layout& l);
  Layout layout() const { return {anchorMin, anchorMax, pivot, anchoredPosition(), sizeDelta}; }

  // Size in canvas units, computed now from the parents' rects.
  Vec2 size() const;

  // Results of the owning canvas's last layout pass (a pass runs before each draw and each
  // pointer event; Canvas::UpdateLayout runs one on demand).
  Rect rect() const { return rect_; }            // local, relative to the pivot, y up
  const Affine2& localToScreen() const { return toScreen_; }
  Rect screenRect() const { return BoundsOnScreen(toScreen_, rect_); }  // pixels, y down
  bool ScreenToLocal(Vec2 screen, Vec2& local) const;
  bool ContainsScreenPoint(Vec2 screen) const;
  Canvas* canvas() const { return canvas_; }

 private:
  friend struct LayoutWriter;  // the canvas's layout pass
  Rect rect_;
  Affine2 toScreen_;
  Canvas* canvas_ = nullptr;
};

// The RectTransform of an object, or null.
RectTransform* RectOf(const Object* o);

}  // namespace vg::ui
