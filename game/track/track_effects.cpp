/*
 * Starts pooled effects and tells whether one is still running, through the particle systems on an
 * effect's direct children.
 */
#include "game/track/track_effects.h"

#include "engine/scene3d/particles.h"
#include "game/state/modules.h"

namespace velgrim {

bool EffectPlaying(const vg::Object* effect) {
  if (!effect || effect->childCount() == 0) return false;
  const auto* ps = effect->GetChild(0)->GetComponent<vg::ParticleSystem>();
  return ps && effect->activeInHierarchy() && ps->IsPlaying();
}

void PlayEffect(vg::Object* effect, bool isCoin) {
  if (!effect) return;
  // EffectPlaying needs the effect active in the hierarchy, so under an inactive parent it still
  // reports false.
  effect->SetActive(true);
  for (vg::Object* ch : effect->children())
    if (auto* ps = ch->GetComponent<vg::ParticleSystem>()) ps->Play();
  if (auto* fx = effect->GetComponent<TrackEffect>()) Modules::PlayAudioClipFree(fx->audioPlay, isCoin);
}

}  // namespace velgrim
