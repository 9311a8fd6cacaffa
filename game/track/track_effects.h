#pragma once
// Pickup and sparkle effects of the track: small pooled objects whose children are particle
// systems. An effect is playing while its first child's particle system is.
#include "engine/core/object.h"

namespace vg {
struct AudioClip;
}

namespace velgrim {

class TrackEffect : public vg::Component {
 public:
  vg::AudioClip* audioPlay = nullptr;  // its sound
};

bool EffectPlaying(const vg::Object* effect);
// Shows the effect and plays every child particle system (and its sound).
void PlayEffect(vg::Object* effect, bool isCoin);

}  // namespace velgrim
