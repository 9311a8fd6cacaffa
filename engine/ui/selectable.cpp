/*
 * Turns pointer events into clicks: a press on an interactable widget sets pressed_, moves update
 * over_, and a release calls OnClick if the widget is still pressed, under the pointer and
 * interactable. Button and Toggle send that click to Press, which can also be called directly. The
 * tint is chosen from the same flags.
 */
#include "engine/ui/selectable.h"

#include "engine/ui/canvas.h"

namespace vg::ui {

namespace {
std::function<void()>& ClickSound() {
  static std::function<void()> f;
  return f;
}
}  // namespace

void SetClickSound(std::function<void()> play) { ClickSound() = std::move(play); }
void PlayClickSound() {
  if (ClickSound()) ClickSound()();
}

// ---- Selectable ----------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  // Starts at the widget's own object, so a group on it counts too. Disabled groups are ignored,
  // and a single non-interactable one is enough to block.
  for (const Object* o = gameObject(); o; o = o->parent()) {
    for (const auto& c : o->components()) {
      if (c->destroyed() || !c->enabled()) continue;
      if (auto* u = dynamic_cast<UiComponent*>(c.get()); u && (u->uiFlags() & kGroup))
        if (!static_cast<CanvasGroup*>(u)->interactable) return false;
    }
  }
  return true;
}

// The caller supplies the state of the groups, so no parent walk happens here.
void Selectable::RefreshTint(bool groupsInteractable) {
  if (!targetGraphic) return;
  if (!interactable || !groupsInteractable) targetGraphic->SetTint(disabledColor);
  else if (pressed_ && over_) targetGraphic->SetTint(pressedColor);
  else targetGraphic->SetTint(normalColor);
}

void Selectable::Awake() {
  if (!targetGraphic) targetGraphic = object().GetComponent<Graphic>();
}

void Selectable::OnDisable() { pressed_ = over_ = false; }

void Selectable::OnPointerDown(const PointerEventData&) {
  if (!IsInteractable()) return;
  pressed_ = over_ = true;
}

void Selectable::OnPointerMove(const PointerEventData&, bool over) { over_ = over; }

void Selectable::OnPointerUp(const PointerEventData& ev, bool over) {
  bool click = pressed_ && over && IsInteractable();
  // Reset before OnClick, so callbacks already see the widget released.
  pressed_ = over_ = false;
  if (click) OnClick(ev);
}

void Selectable::OnPointerCancel() { pressed_ = over_ = false; }

// ---- Button and Toggle ---------------------------------------------------------------------

void Button::Press() {
  if (playClickSound) PlayClickSound();
  // A callback may change the list (a page rebinding its buttons): call a snapshot.
  auto calls = onClick;
  for (auto& fn : calls)
    if (fn) fn();
}

void Toggle::Awake() {
  Selectable::Awake();
  if (checkmark) checkmark->SetEnabled(isOn_);
}

void Toggle::SetIsOn(bool on, bool notify) {
  // Done before the equality check, so a checkmark assigned later can be synced by setting the
  // current value again.
  if (checkmark) checkmark->SetEnabled(on);
  if (on == isOn_) return;
  // Stored before the callbacks, so they read the new state, and one that sets the same value
  // again does not notify twice.
  isOn_ = on;
  if (!notify) return;
  auto calls = onValueChanged;
  for (auto& fn : calls)
    if (fn) fn(on);
}

void Toggle::Press() {
  if (playClickSound) PlayClickSound();
  SetIsOn(!isOn_);
}

}  // namespace vg::ui
