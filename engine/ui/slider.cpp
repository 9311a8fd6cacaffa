/*
 * Turns presses, drags and direct calls into one stored value and mirrors it onto the anchors of
 * two optional rects. A pointer position becomes a fraction from 0 to 1, then a value between the
 * limits, and ends in SetValue, which constrains, stores, updates the rects and only then
 * notifies. The public range fields are not watched, so a change to them takes effect at the next
 * SetValue.
 */
#include "engine/ui/slider.h"

#include <cmath>

namespace vg::ui {

float Slider::Constrain(float v) const {
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  // NaN would pass through std::clamp and never equal itself, so every later call would count as a
  // change.
  if (!std::isfinite(v)) v = lo;
  if (wholeNumbers) {
    v = std::nearbyint(v);  // the default rounding mode sends halves to even
    // The limits move inward to whole numbers: 0.5 to 3.7 becomes 1 to 3. With no integer between
    // them, as in 0.2 to 0.8, hi is raised to lo because std::clamp needs lo <= hi.
    lo = std::ceil(lo);
    hi = std::floor(hi);
    if (hi < lo) hi = lo;
  }
  return std::clamp(v, lo, hi);
}

void Slider::SetValue(float v, bool notify) {
  v = Constrain(v);
  bool changed = v != value_;
  value_ = v;
  UpdateVisuals();
  if (!changed || !notify) return;
  // Iterating a copy lets a listener add or remove listeners, or set the value again, without
  // invalidating this loop.
  auto calls = onValueChanged;
  for (auto& fn : calls)
    if (fn) fn(v);
}

float Slider::normalizedValue() const {
  float span = maxValue - minValue;
  // Also holds for a reversed range: from 10 down to 0, a value of 2.5 gives -7.5 / -10 = 0.75.
  return span != 0 ? Clamp01((value_ - minValue) / span) : 0.0f;
}

void Slider::SetNormalizedValue(float t, bool notify) { SetValue(Lerp(minValue, maxValue, Clamp01(t)), notify); }

void Slider::Awake() {
  Selectable::Awake();
  value_ = Constrain(value_);
  UpdateVisuals();
}

void Slider::OnPointerDown(const PointerEventData& ev) {
  Selectable::OnPointerDown(ev);
  if (pressed_) SetFromPointer(ev);
}

void Slider::OnDrag(const PointerEventData& ev) {
  if (pressed_ && IsInteractable()) SetFromPointer(ev);
}

void Slider::SetFromPointer(const PointerEventData& ev) {
  RectTransform* rt = RectOf(gameObject());
  if (!rt) return;
  Vec2 local;
  if (!rt->ScreenToLocal(ev.screenPosition, local)) return;
  Rect r = rt->rect();
  float t = 0;
  switch (direction) {
    case Direction::LeftToRight: t = r.w > 0 ? (local.x - r.x) / r.w : 0; break;
    case Direction::RightToLeft: t = r.w > 0 ? (r.xMax() - local.x) / r.w : 0; break;
    case Direction::BottomToTop: t = r.h > 0 ? (local.y - r.y) / r.h : 0; break;
    case Direction::TopToBottom: t = r.h > 0 ? (r.yMax() - local.y) / r.h : 0; break;
  }
  SetNormalizedValue(t);
}

void Slider::UpdateVisuals() {
  float t = normalizedValue();
  bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  auto axis = [&](Vec2& v) -> float& { return horizontal ? v.x : v.y; };
  if (fillRect) {
    // Reversed, the fill grows from the far end: t = 0.25 spans anchors 0.75 to 1.
    axis(fillRect->anchorMin) = reversed ? 1 - t : 0;
    axis(fillRect->anchorMax) = reversed ? 1 : t;
  }
  if (handleRect) {
    float at = reversed ? 1 - t : t;
    axis(handleRect->anchorMin) = at;
    axis(handleRect->anchorMax) = at;
  }
}

}  // namespace vg::ui
