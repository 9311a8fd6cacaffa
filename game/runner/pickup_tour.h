#pragma once
// "BalloonTour" and "BonusRoadTour": the main scene with a run started at once and, a moment
// into it, a balloon or a bonus-road entry laid on the track in the hero's lane, so the
// sequence it starts can be watched, pictured and checked from the command line
// (`velgrim --scene BonusRoadTour --screenshot F.png --at-frame N`). Everything after the
// pickup is the game's own: the hero meets the item on the moving track like any other.
#include "engine/core/object.h"
#include "game/track/item_kinds.h"

namespace velgrim {

class PickupTour : public vg::Component {
 public:
  TypeItems kind = TypeItems::balloon;
  float secondsIntoRun = 1.5f;
  float distanceAhead = 30;  // how far in front of the hero the item lies

  void Awake() override;

 private:
  void LayItem();
  bool laid_ = false;
};

void RegisterPickupTourScenes();

}  // namespace velgrim
