#pragma once
// Dialog animations: any dialog object gets an animator whose trigger "TriOpen" plays the
// opening (scale 0.8 -> 1 with a small overshoot while fading in, 0.25 s) and "TriClose" the
// reverse, which ends by hiding the dialog (SetActive(false)). They run on real time, so a
// dialog animates while the game clock is stopped.
//
//   Open:  dialog->SetActive(true); animator->SetTrigger("TriOpen");   (or OpenDialog(dialog))
//   Close: animator->SetTrigger("TriClose");                           (or CloseDialog(dialog))
//
// States: "Shown" (default; full size and opaque, what showing without a trigger gives),
// "Open", "Close". Clip events: "DialogOpen" when the opening starts, "DialogClosed" as the
// closing ends (listen with Animator::AddEventListener, e.g. to play the message sound).
#include "engine/anim/animator.h"
#include "engine/core/object.h"

namespace vg::ui {

inline constexpr float kDialogAnimSeconds = 0.25f;

// Adds (or returns the existing) dialog animator; adds a CanvasGroup for the fade if missing.
Animator* AddDialogAnimator(Object* dialog);
void OpenDialog(Object* dialog);
void CloseDialog(Object* dialog);

ClipPtr DialogOpenClip();
ClipPtr DialogCloseClip();

}  // namespace vg::ui
