/*
 * Finds an object's live RectTransform, computes sizes on demand from its ancestors, and tests
 * screen points against the last layout pass. After a change, size() can therefore be ahead of the
 * hit tests.
 */
#include "engine/ui/rect_transform.h"

#include "engine/ui/canvas.h"

namespace vg::ui {

RectTransform* RectOf(const Object* o) {
  if (!o) return nullptr;
  for (const auto& c : o->components()) {
    if (c->destroyed()) continue;
    if (auto* u = dynamic_cast<UiComponent*>(c.get()); u && (u->uiFlags() & UiComponent::kRect))
      return static_cast<RectTransform*>(u);
  }
  return nullptr;
}

void RectTransform::Apply(const Layout& l) {
  anchorMin = l.anchorMin;
  anchorMax = l.anchorMax;
  pivot = l.pivot;
  sizeDelta = l.sizeDelta;
  SetAnchoredPosition(l.position);
}

Vec2 RectTransform::size() const {
  Vec2 parentSize = Canvas::ScreenSize();
  for (const Object* p = object().parent(); p; p = p->parent()) {
    if (auto* c = p->GetComponent<Canvas>()) {
      parentSize = c->size();
      break;
    }
    if (auto* rt = RectOf(p)) {
      parentSize = rt->size();
      break;
    }
  }
  // Anchors 0 to 1 in a parent 400 wide with a sizeDelta of -20 give 380; equal anchors leave just
  // sizeDelta.
  return {(anchorMax.x - anchorMin.x) * parentSize.x + sizeDelta.x, (anchorMax.y - anchorMin.y) * parentSize.y + sizeDelta.y};
}

bool RectTransform::ScreenToLocal(Vec2 screen, Vec2& local) const {
  Affine2 inv;
  // A map that can't be inverted, such as one scaled to zero, leaves local untouched and counts as
  // a miss.
  if (!toScreen_.Invert(inv)) return false;
  local = inv.Apply(screen);
  return true;
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
  Vec2 local;
  return ScreenToLocal(screen, local) && rect_.Contains(local);
}

}  // namespace vg::ui
