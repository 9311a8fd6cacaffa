/*
 * Parses the state dump, adds one "online" object gathered from the service, the manager and the
 * live-picture counters, and writes it out again.
 */
#include "game/online/online_dump.h"

#include <nlohmann/json.hpp>

#include "game/online/network_magnager.h"
#include "game/online/send_view_enemy_new.h"
#include "game/services/multiplayer_service.h"
#include "game/state/modules.h"

namespace velgrim {

std::string WithOnlineFacts(const std::string& stateJson) {
  using Json = nlohmann::ordered_json;
  Json j = Json::parse(stateJson, nullptr, false);
  // Parsing without exceptions gives a discarded value for bad text, which is no object either, so
  // such input comes back unchanged.
  if (!j.is_object()) return stateJson;
  const MultiplayerService& service = Multiplayer();
  Json o = Json::object();
  o["connected"] = service.IsConnected();
  o["inRoom"] = service.IsInRoom();
  o["roster"] = Modules::listNamePlayer;
  // Without a manager these keys are left out, while the link, room and roster stay.
  if (const NetworkMagnager* manager = NetworkMagnager::Current()) {
    const NetworkMagnager::Facts& f = manager->facts();
    o["racesStarted"] = f.racesStarted;
    o["verdicts"] = f.verdicts;
    o["lastOpponent"] = f.lastOpponent;
    o["avatarsReceived"] = f.avatarsReceived;
    o["avatarsDropped"] = f.avatarsDropped;
    o["callsIgnored"] = f.callsIgnored;
  }
  const LivePictureCounts& p = LivePictureTotals();
  o["picturesCaptured"] = p.captured;
  o["picturesSent"] = p.sent;
  o["picturesReceived"] = p.received;
  o["picturesDropped"] = p.dropped;
  j["online"] = o;
  // Invalid UTF-8 in a name is replaced; the default handler would throw.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velgrim
