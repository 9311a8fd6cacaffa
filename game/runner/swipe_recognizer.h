#pragma once
// Turns the play screen's raw touches into lane changes, jumps, ducks and the double tap
// that puts on a hoverboard. One swipe counts per touch; the thresholds follow the
// player's sensitivity setting.
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/state/modules.h"
#include "game/ui/helpers/scene_tools.h"

namespace velgrim {

// What a recognised gesture drives (the hero).
class SwipeReceiver {
 public:
  virtual ~SwipeReceiver() = default;
  virtual void MoveLeft(bool checkMoreMove) = 0;
  virtual void MoveRight(bool checkMoreMove) = 0;
  virtual void MoveUp(bool checkMoreMove) = 0;
  virtual void MoveDown(bool checkMoreMove) = 0;
  virtual void UseSkis() = 0;
};


class SwipeRecognizer : public vg::Component {
 public:
  // Thresholds in reference pixels (480 x 800 screen); scaled to the real screen.
  float minSwipeDistX = 50;
  float minSwipeDistY = 50;
  float originSwipeDistX = 50;
  float originSwipeDistY = 50;
  // The real screen in pixels; the distances scale by it over the reference size.
  vg::Vec2 screenSize{480, 800};
  vg::Vec2 referenceSize = Modules::KTCScenes;
  SwipeReceiver* receiver = nullptr;

  // Remembers the scene's thresholds as the base of the sensitivity rule. The owner applies
  // the setting once (UpdateValueSensitivity); later changes of it come as
  // events::SensitivityChanged.
  void RememberOrigin() {
    originSwipeDistX = minSwipeDistX;
    originSwipeDistY = minSwipeDistY;
  }
  void UpdateValueSensitivity(int valueSensitivity);

  // Positions in screen pixels, y growing upwards.
  void InputButtonDown(vg::Vec2 pos);
  void InputButtonStay(vg::Vec2 pos);
  void InputButtonUp();

  bool armed() const { return firstSwipe_; }
  const std::string& oldSwipe() const { return oldSwipe_; }

  void Awake() override;
  void Update() override;

 private:
  static constexpr vg::Vec2 kNoTap{-1000, -1000};
  void ResetDoubleTap() { oldTap_ = kNoTap; }

  vg::Vec2 startPos_{};
  vg::Vec2 oldTap_ = kNoTap;
  bool firstSwipe_ = false;
  std::string oldSwipe_;
};

}  // namespace velgrim
