#pragma once
// Widgets that answer presses: the Selectable base (interactable flag and tinted looks),
// Button and Toggle.
#include <functional>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"

namespace vg::ui {

// The button sound: every button and toggle plays it before its callbacks (game sets it).
void SetClickSound(std::function<void()> play);
void PlayClickSound();

class Selectable : public UiComponent, public PointerHandler {
 public:
  bool interactable = true;
  Graphic* targetGraphic = nullptr;  // tinted by the state; defaults to this object's graphic
  Color normalColor = Color::White();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.6f, 0.6f, 0.6f, 0.6f};

  Selectable() : UiComponent(kSelectable) {}

  // Its own flag and every canvas group above it.
  bool IsInteractable() const;
  bool pressed() const { return pressed_ && over_; }
  // Sets the target's tint for the current state (the canvas calls it before drawing).
  void RefreshTint(bool groupsInteractable);

  void OnPointerDown(const PointerEventData& ev) override;
  void OnPointerMove(const PointerEventData& ev, bool over) override;
  void OnPointerUp(const PointerEventData& ev, bool over) override;
  void OnPointerCancel() override;

  void Awake() override;
  void OnDisable() override;

 protected:
  // A press released over the widget while it is interactable.
  virtual void OnClick(const PointerEventData&) {}
  bool pressed_ = false;
  bool over_ = false;
};

class Button : public Selectable {
 public:
  std::vector<std::function<void()>> onClick;
  bool playClickSound = true;

  void AddListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
  // What a click does: the click sound, then every callback in order.
  void Press();

 protected:
  void OnClick(const PointerEventData&) override { Press(); }
};

class Toggle : public Selectable {
 public:
  Graphic* checkmark = nullptr;  // enabled while on
  std::vector<std::function<void(bool)>> onValueChanged;
  bool playClickSound = true;

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on, bool notify = true);
  // What a click does: the click sound, then flips.
  void Press();

  void Awake() override;

 protected:
  void OnClick(const PointerEventData&) override { Press(); }

 private:
  bool isOn_ = false;
};

}  // namespace vg::ui
