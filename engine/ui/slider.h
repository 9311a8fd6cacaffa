#pragma once
// A slider: a value between min and max set by pressing or dragging along the widget.
// Its fill and handle (optional child rects) follow the value through their anchors.
#include <functional>
#include <vector>

#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace vg::ui {

class Slider : public Selectable {
 public:
  enum class Direction : uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  Direction direction = Direction::LeftToRight;
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;       // values snap to integers (halves to even)
  RectTransform* fillRect = nullptr;    // stretched from the start to the value
  RectTransform* handleRect = nullptr;  // centred on the value
  std::vector<std::function<void(float)>> onValueChanged;  // only when the value changes

  float value() const { return value_; }
  // Clamps (and snaps) the value; call again after changing min, max or wholeNumbers.
  void SetValue(float v, bool notify = true);
  float normalizedValue() const;
  void SetNormalizedValue(float t, bool notify = true);

  bool TakesDrag() const override { return true; }
  bool DragsFromPress() const override { return true; }
  void OnPointerDown(const PointerEventData& ev) override;
  void OnDrag(const PointerEventData& ev) override;

  void Awake() override;

 private:
  float Constrain(float v) const;
  void SetFromPointer(const PointerEventData& ev);
  void UpdateVisuals();
  float value_ = 0;
};

}  // namespace vg::ui
