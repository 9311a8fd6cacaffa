#include "game/services/service_pump.h"

#include "game/services/multiplayer_service.h"
#include "game/services/social_network.h"

namespace velgrim {

void ServicePump::BeginFrame(vg::World&) {
  SocialNetwork().Pump();
  Multiplayer().Pump();
}

}  // namespace velgrim
