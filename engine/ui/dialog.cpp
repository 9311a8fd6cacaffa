/*
 * Builds the dialog clips once each, on first use, and ties them to triggers on an Animator.
 * OpenDialog activates the object before it sets its trigger, while CloseDialog leaves the hiding
 * to the last key of the closing clip. A dialog without an animator is simply switched on or off.
 */
#include "engine/ui/dialog.h"

#include "engine/ui/graphic.h"

namespace vg::ui {

namespace {
constexpr float kT = kDialogAnimSeconds;
constexpr float kOvershoot = 1.06f;
}  // namespace

ClipPtr DialogOpenClip() {
  static ClipPtr clip = [] {
    ClipPtr c = MakeClip("TriOpen");
    c->Event(0, "DialogOpen");
    // Grows past full size and settles back: reads as a light pop rather than a zoom.
    c->Scale("", 0, {0.8f, 0.8f, 1}, Interp::Smooth)
        .Scale("", kT * 0.64f, {kOvershoot, kOvershoot, 1}, Interp::Smooth)
        .Scale("", kT, {1, 1, 1});
    // Opaque at 0.15 s, just before the scale peaks at 0.16 s, so the overshoot shows at full
    // strength.
    c->Alpha("", 0, 0).Alpha("", kT * 0.6f, 1).Alpha("", kT, 1);
    return c;
  }();
  return clip;
}

ClipPtr DialogCloseClip() {
  static ClipPtr clip = [] {
    ClipPtr c = MakeClip("TriClose");
    c->Scale("", 0, {1, 1, 1}, Interp::Smooth)
        .Scale("", kT * 0.36f, {kOvershoot, kOvershoot, 1}, Interp::Smooth)
        .Scale("", kT, {0.8f, 0.8f, 1});
    c->Alpha("", 0, 1).Alpha("", kT * 0.4f, 1).Alpha("", kT, 0);
    // Turns the object off at 0.25 s, the moment alpha reaches 0.
    c->Active("", 0, true).Active("", kT, false);
    c->Event(kT, "DialogClosed");
    return c;
  }();
  return clip;
}

namespace {
ClipPtr ShownClip() {
  static ClipPtr clip = [] {
    ClipPtr c = MakeClip("Shown");
    c->Scale("", 0, {1, 1, 1});
    c->Alpha("", 0, 1);
    return c;
  }();
  return clip;
}
}  // namespace

Animator* AddDialogAnimator(Object* dialog) {
  if (!dialog) return nullptr;
  // An existing animator is returned as it is, with no states or triggers added.
  if (auto* existing = dialog->GetComponent<Animator>()) return existing;
  if (!dialog->GetComponent<CanvasGroup>()) dialog->AddComponent<CanvasGroup>();
  auto* a = dialog->AddComponent<Animator>();
  a->useUnscaledTime = true;
  a->AddState("Shown", ShownClip());
  a->AddState("Open", DialogOpenClip());
  a->AddState("Close", DialogCloseClip());
  a->AddTransition("*", "Open").OnTrigger("TriOpen");
  a->AddTransition("*", "Close").OnTrigger("TriClose");
  return a;
}

void OpenDialog(Object* dialog) {
  if (!dialog) return;
  dialog->SetActive(true);
  if (auto* a = dialog->GetComponent<Animator>()) {
    // Clears a close still waiting, so it can't follow the opening.
    a->ResetTrigger("TriClose");
    a->SetTrigger("TriOpen");
  }
}

void CloseDialog(Object* dialog) {
  // A trigger set on a hidden dialog could wait there and close it at its next showing.
  if (!dialog || !dialog->activeInHierarchy()) return;
  if (auto* a = dialog->GetComponent<Animator>()) {
    a->ResetTrigger("TriOpen");
    a->SetTrigger("TriClose");
  } else {
    dialog->SetActive(false);
  }
}

}  // namespace vg::ui
