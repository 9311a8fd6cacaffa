/*
 * Recognises one swipe per touch and double taps from the touch events its owner feeds in.
 * InputButtonDown arms the recogniser, InputButtonStay compares the distance from the start point
 * with the scaled thresholds and disarms it on a hit, and InputButtonUp or a stopped clock disarms
 * it too.
 */
#include "game/runner/swipe_recognizer.h"

#include <cmath>

#include "engine/core/world.h"
#include "game/core/game_events.h"
#include "game/state/modules.h"

namespace velgrim {

void SwipeRecognizer::UpdateValueSensitivity(int valueSensitivity) {
  const float offset = static_cast<float>(SensitivityOffset(valueSensitivity));
  // Added to the remembered origin rather than to the current value, so repeated changes do not
  // pile up.
  minSwipeDistX = originSwipeDistX + offset;
  minSwipeDistY = originSwipeDistY + offset;
}

void SwipeRecognizer::InputButtonDown(vg::Vec2 pos) {
  const float tapRadius = screenSize.x / referenceSize.x * 10.0f;
  // On a screen twice the reference width the second tap must land within 20 pixels; kNoTap lies
  // too far off the screen to match.
  if ((pos - oldTap_).Length() < tapRadius) {
    if (receiver) receiver->UseSkis();
    oldTap_ = kNoTap;
  } else {
    oldTap_ = pos;
    Invoke(0.25f, [this] { ResetDoubleTap(); });
  }
  startPos_ = pos;
  firstSwipe_ = true;
}

void SwipeRecognizer::InputButtonStay(vg::Vec2 pos) {
  if (!firstSwipe_) return;
  const float dx = pos.x - startPos_.x;
  const float dy = pos.y - startPos_.y;
  const char* word = nullptr;
  if (std::fabs(dx) > std::fabs(dy)) {
    // Below the threshold the touch stays armed, so a slow drag can still count later.
    if (std::fabs(dx) > minSwipeDistX * screenSize.x / referenceSize.x) word = dx > 0 ? "right" : "left";
  } else if (dy != 0) {
    if (std::fabs(dy) > minSwipeDistY * screenSize.y / referenceSize.y) word = dy > 0 ? "up" : "down";
  }
  if (!word) return;
  const bool first = oldSwipe_.empty();
  // Disarmed before the call: the receiver may end the run and restart things.
  oldSwipe_ = word;
  firstSwipe_ = false;
  if (!receiver) return;
  switch (word[0]) {
    case 'r': receiver->MoveRight(first); break;
    case 'l': receiver->MoveLeft(first); break;
    case 'u': receiver->MoveUp(first); break;
    default: receiver->MoveDown(first); break;
  }
}

void SwipeRecognizer::InputButtonUp() {
  oldSwipe_.clear();
  firstSwipe_ = false;
}

void SwipeRecognizer::Awake() {
  Listen<events::SensitivityChanged>([this](const events::SensitivityChanged&) {
    UpdateValueSensitivity(Modules::valueSensitivity);
  });
}

void SwipeRecognizer::Update() {
  // A dialog stopped the clock: a touch held across it must not swipe afterwards.
  if (world().time.timeScale == 0) InputButtonUp();
}

}  // namespace velgrim
