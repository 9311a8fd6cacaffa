/*
 * Looks each service up again every frame, so a newly installed one is pumped without registering
 * here.
 */
#include "game/services/service_pump.h"

#include "game/services/multiplayer_service.h"
#include "game/services/social_network.h"
#include "game/services/video_recorder.h"

namespace velgrim {

void ServicePump::BeginFrame(vg::World&) {
  SocialNetwork().Pump();
  Multiplayer().Pump();
  VideoRecorder().Pump();
}

}  // namespace velgrim
