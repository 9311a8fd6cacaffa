#pragma once
// Small helpers the runner's components share.
#include <string_view>

namespace vg {
class Object;
}

namespace velgrim {

// Fires a trigger on the object's state-machine animator, when it has one.
void FireTrigger(vg::Object* obj, std::string_view trigger);
void ClearTrigger(vg::Object* obj, std::string_view trigger);
// Whether the object's animator is in the named state (false without an animator).
bool AnimatorInState(vg::Object* obj, std::string_view state);

}  // namespace velgrim

namespace velgrim {
bool HasAnimator(vg::Object* obj);
void DisableAnimator(vg::Object* obj);
// Starts (or stops) every particle system of the object and its children.
void PlayParticles(vg::Object* obj, bool play);
// Restarts the sparks of a board on one side (its PlaySparksSkis children).
void PlaySparks(vg::Object* board, bool left);
}  // namespace velgrim
