/*
 * Small helpers that drive animators and particle effects on objects which may lack them. A null
 * object or missing component makes the call do nothing, or return false for the queries, so
 * callers need no checks of their own.
 */
#include "game/runner/runner_util.h"

#include "engine/anim/animator.h"
#include "engine/core/object.h"

namespace velgrim {

void FireTrigger(vg::Object* obj, std::string_view trigger) {
  if (!obj) return;
  if (auto* a = obj->GetComponent<vg::Animator>()) a->SetTrigger(trigger);
}

void ClearTrigger(vg::Object* obj, std::string_view trigger) {
  if (!obj) return;
  if (auto* a = obj->GetComponent<vg::Animator>()) a->ResetTrigger(trigger);
}

// False can also mean there is no animator at all; HasAnimator tells the two apart.
bool AnimatorInState(vg::Object* obj, std::string_view state) {
  if (!obj) return false;
  auto* a = obj->GetComponent<vg::Animator>();
  return a && a->IsInState(state);
}

}  // namespace velgrim

namespace velgrim {

bool HasAnimator(vg::Object* obj) { return obj && obj->GetComponent<vg::Animator>(); }

void DisableAnimator(vg::Object* obj) {
  if (!obj) return;
  if (auto* a = obj->GetComponent<vg::Animator>()) a->SetEnabled(false);
}

}  // namespace velgrim

#include "engine/scene3d/particles.h"
#include "game/runner/item_models.h"

namespace velgrim {

// Acts on the particle systems found through the whole child search, so an effect made of several
// parts starts and stops together.
void PlayParticles(vg::Object* obj, bool play) {
  if (!obj) return;
  std::vector<vg::ParticleSystem*> systems;
  obj->GetComponentsInChildren(systems, true);
  for (vg::ParticleSystem* p : systems) {
    if (play) p->Play();
    else p->Stop();
  }
}

void PlaySparks(vg::Object* board, bool left) {
  if (!board) return;
  auto* sparks = board->GetComponentInChildren<PlaySparksSkis>(true);
  if (!sparks) return;
  vg::Object* side = left ? sparks->parLeft : sparks->parRight;
  // Stopped first so that sparks still playing start over. A null side is ignored by
  // PlayParticles.
  PlayParticles(side, false);
  PlayParticles(side, true);
}

}  // namespace velgrim
