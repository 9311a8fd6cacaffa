#include "game/track/track_effects.h"

#include "engine/core/world.h"

namespace velgrim {

void TrackEffect::Update() {
  if (remaining <= 0) return;
  remaining -= world().time.deltaTime;
  if (remaining <= 0) object().SetActive(false);
}

bool EffectPlaying(const vg::Object* effect) { return effect && effect->activeSelf(); }

void PlayEffect(vg::Object* effect, bool isCoin) {
  if (!effect) return;
  (void)isCoin;
  effect->SetActive(true);
  if (auto* fx = effect->GetComponent<TrackEffect>()) fx->remaining = fx->duration;
}

}  // namespace velgrim
