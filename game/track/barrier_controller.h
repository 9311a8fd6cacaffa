#pragma once
// A barrier on a track segment: shown or not on each reuse, oncoming vehicles drive toward
// the hero within range, horn and headlights once per pass, hidden far behind.
#include "engine/core/object.h"

namespace vg {
struct AudioClip;
}

namespace velgrim {

class BarrierController : public vg::Component {
 public:
  float lengthBarrier = 0;           // along z; the position is the centre
  int percentShow = 100;             // chance in percent the barrier is shown on reuse
  float speedMove = 0;               // z per physics step times the game speed; < 0 oncoming
  vg::Object* objectOther = nullptr; // stand-by object shown instead when not shown
  float farMoreHide = 0;             // extra distance behind the hero before hiding
  vg::Object* listLights = nullptr;  // headlights
  vg::AudioClip* audioHorn = nullptr;  // horn played as the vehicle approaches
  int percentPlay = 100;             // chance in percent that horn and lights are used
  float distancePlay = 70;           // centre z at which horn and lights are decided
  bool statusPlay = false;           // decided for this pass
  bool startNow = false;             // live
  int hornsPlayed = 0;               // times horn and lights went on (once per pass at most)

  void CallStart();
  void ResetBarrier() { startNow = false; }

  void FixedUpdate() override;
};

}  // namespace velgrim
