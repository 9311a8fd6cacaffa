#pragma once
// Pickup and sparkle effects of the track: small pooled objects that play once and are free
// again when done.
#include "engine/core/object.h"

namespace vg {
struct AudioClip;
}

namespace velgrim {

class TrackEffect : public vg::Component {
 public:
  float duration = 0.6f;                // how long one play lasts
  vg::AudioClip* audioPlay = nullptr;   // its sound
  float remaining = 0;

  void Update() override;
};

bool EffectPlaying(const vg::Object* effect);
void PlayEffect(vg::Object* effect, bool isCoin);

}  // namespace velgrim
