#pragma once
// An invisible area that reports raw touches: press, hold (every frame while held, from the
// frame after the press) and release (wherever the finger is lifted), with positions in
// canvas units (origin bottom-left, y up). Gestures such as swipes are built on top of it.
#include <functional>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"

namespace vg::ui {

class TouchArea : public Graphic, public PointerHandler {
 public:
  std::vector<std::function<void(const PointerEventData&)>> onPress;
  std::vector<std::function<void(const PointerEventData&)>> onHold;
  std::vector<std::function<void(const PointerEventData&)>> onRelease;

  TouchArea() { color = Color::Clear(); }

  bool held() const;
  bool held(int pointerId) const;

  void Emit(const DrawContext&, DrawList2D&) override {}
  void OnPointerDown(const PointerEventData& ev) override;
  void OnPointerMove(const PointerEventData& ev, bool over) override;
  void OnPointerUp(const PointerEventData& ev, bool over) override;
  void OnPointerCancel() override;
  void Update() override;
  void OnDisable() override;

 private:
  struct Held {
    bool active = false;
    int64_t pressFrame = 0;
    PointerEventData last;
  };
  static constexpr int kMaxPointers = 5;
  Held held_[kMaxPointers];
  Held* SlotFor(int pointerId);
};

}  // namespace vg::ui
