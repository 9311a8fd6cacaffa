/*
 * Tracks up to five pointers in fixed slots and passes their events to listener lists. A press
 * claims a slot, moves only refresh the event stored there, and Update reports that stored event
 * as a hold once per frame until a release, a cancel or a disable frees the slot.
 */
#include "engine/ui/touch_area.h"

#include "engine/core/world.h"

namespace vg::ui {

namespace {
void Call(std::vector<std::function<void(const PointerEventData&)>>& list, const PointerEventData& ev) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]) list[i](ev);
}
}  // namespace

TouchArea::Held* TouchArea::SlotFor(int pointerId) {
  for (auto& h : held_)
    if (h.active && h.last.pointerId == pointerId) return &h;
  return nullptr;
}

bool TouchArea::held() const {
  for (const auto& h : held_)
    if (h.active) return true;
  return false;
}

bool TouchArea::held(int pointerId) const {
  for (const auto& h : held_)
    if (h.active && h.last.pointerId == pointerId) return true;
  return false;
}

void TouchArea::OnPointerDown(const PointerEventData& ev) {
  // A second press with the same id reuses its slot, so one pointer never fills two.
  Held* slot = SlotFor(ev.pointerId);
  for (int i = 0; !slot && i < kMaxPointers; ++i)
    if (!held_[i].active) slot = &held_[i];
  if (!slot) return;  // more fingers than anyone plays with
  slot->active = true;
  slot->pressFrame = world().time.frameCount;
  slot->last = ev;
  Call(onPress, ev);
}

void TouchArea::OnPointerMove(const PointerEventData& ev, bool) {
  if (Held* h = SlotFor(ev.pointerId)) h->last = ev;
}

void TouchArea::OnPointerUp(const PointerEventData& ev, bool) {
  Held* h = SlotFor(ev.pointerId);
  if (!h) return;
  // Cleared before the listeners run, so held() no longer counts this pointer inside onRelease.
  h->active = false;
  Call(onRelease, ev);
}

void TouchArea::OnPointerCancel() {
  for (auto& h : held_)
    if (h.active) {
      h.active = false;
      Call(onRelease, h.last);
    }
}

void TouchArea::Update() {
  const int64_t frame = world().time.frameCount;
  for (auto& h : held_) {
    // A press made in frame 100 gets its first hold in frame 101, even if it arrived before this
    // Update.
    if (!h.active || h.pressFrame >= frame) continue;
    h.last.time = world().time.unscaledTime;
    // The stored delta belongs to the last pointer event; left in place, a resting finger would
    // seem to keep moving.
    h.last.delta = {};
    Call(onHold, h.last);
  }
}

void TouchArea::OnDisable() {
  // A hidden area's touches are dropped without a release: the page that hid it has moved on.
  for (auto& h : held_) h.active = false;
}

}  // namespace vg::ui
