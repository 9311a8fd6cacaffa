#pragma once
// Runs the social network's, the multiplayer service's and the video recorder's due steps at the start of each frame,
// so their results reach the game on the main loop like any other input.
#include "engine/core/world.h"

namespace velgrim {

class ServicePump : public vg::Subsystem {
 public:
  void BeginFrame(vg::World&) override;
};

}  // namespace velgrim
