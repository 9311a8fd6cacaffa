#pragma once
// velgrim-rooms on ENet: one UDP socket, one thread, the room core behind it.
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rooms/room_core.h"

struct _ENetHost;
struct _ENetEvent;

namespace velgrim::rooms {

struct ServiceConfig {
  std::string host = "127.0.0.1";  // IPv4 address or name
  uint16_t port = 5055;            // 0: any free port
  CoreConfig core;
  double dropPercent = 0;          // tests only: lose this share of datagrams both ways
  uint32_t peerTimeoutMs = 5000;   // a peer that stops answering counts as gone after this
  size_t peersPerAddress = 64;     // connections from one IPv4 address
};

// One log line on stderr with the time in front.
void LogToStderr(std::string_view line);

class RoomService {
 public:
  explicit RoomService(ServiceConfig config, std::function<void(std::string_view)> log = LogToStderr);
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // Binds the socket; false with a one-line reason when it cannot.
  bool Start(std::string* error);
  uint16_t port() const { return port_; }

  // One turn: waits up to waitMs for traffic, handles everything that arrived, sends what is due.
  void Step(uint32_t waitMs);
  void BeginDrain();
  // Serves until the drain has finished: `signals` counts SIGTERM/SIGINT (1 drains, 2 stops
  // at once), `stop` (if given) drains too. Returns the exit status.
  int Run(const volatile std::sig_atomic_t& signals, const bool* stop = nullptr);

  const CoreStats& stats() const { return core_->stats(); }
  const RoomCore& core() const { return *core_; }
  size_t connectedPeers() const;

 private:
  class EnetOutbox;
  static int Intercept(_ENetHost* host, _ENetEvent* event);
  bool Lose();
  void Handle(_ENetEvent& event);

  ServiceConfig config_;
  std::function<void(std::string_view)> log_;
  _ENetHost* host_ = nullptr;
  std::unique_ptr<EnetOutbox> outbox_;
  std::unique_ptr<RoomCore> core_;
  uint16_t port_ = 0;
  std::function<bool()> lose_;  // the compressor's context when the loss knob is on
  uint64_t lossState_ = 0x2545f4914f6cdd1dull;
  uint64_t lastTickMs_ = 0;
};

}  // namespace velgrim::rooms
