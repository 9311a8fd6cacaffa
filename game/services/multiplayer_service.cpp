/*
 * Stands in for a multiplayer service when none is installed, and holds the one that is. Connect
 * and JoinRandomRoom only queue an outcome; Pump later turns it into an event, so no handler runs
 * inside the request.
 */
#include "game/services/multiplayer_service.h"

namespace velgrim {

bool OfflineMultiplayer::Connect(const std::string&) {
  // The attempt starts and fails, as one to an unreachable service would.
  queue_.push_back(Pending::Disconnected);
  return true;
}

bool OfflineMultiplayer::JoinRandomRoom() {
  queue_.push_back(Pending::RandomJoinFailed);
  return true;
}

// A handler may call Connect again: that lands in queue_, not in the list being walked, and is
// answered at the next Pump.
void OfflineMultiplayer::Pump() {
  running_.clear();
  running_.swap(queue_);
  for (Pending p : running_) {
    if (p == Pending::Disconnected && events.disconnected) events.disconnected();
    if (p == Pending::RandomJoinFailed && events.randomJoinFailed) events.randomJoinFailed();
  }
  running_.clear();
}

namespace {
std::unique_ptr<MultiplayerService>& Slot() {
  static std::unique_ptr<MultiplayerService> service = std::make_unique<OfflineMultiplayer>();
  return service;
}
}  // namespace

MultiplayerService& Multiplayer() { return *Slot(); }

// The event handlers are members of the service object, so a replacement starts without those set
// on the old one.
void InstallMultiplayer(std::unique_ptr<MultiplayerService> service) {
  Slot() = service ? std::move(service) : std::make_unique<OfflineMultiplayer>();
}

}  // namespace velgrim
