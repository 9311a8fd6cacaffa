#pragma once
// What velgrim-rooms decides, apart from the network: peers, lobbies (one per game version),
// rooms of at most two, the master, networked objects, and the relaying of remote calls and
// streams. The ENet side (service.h) feeds it connects, packets and disconnects and carries out
// what it asks through an Outbox; the fuzz target and tests drive it directly.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rooms/protocol.h"

namespace velgrim::rooms {

using PeerId = uint32_t;

// A received message. The core may rewrite its bytes (the actor stamp) and relay them as they
// are; `handle` is the transport's own packet.
struct Packet {
  uint8_t* data = nullptr;
  size_t size = 0;
  void* handle = nullptr;
};

class Outbox {
 public:
  virtual ~Outbox() = default;
  // A new message of the service (copied).
  virtual void Send(PeerId to, uint8_t channel, const uint8_t* data, size_t size) = 0;
  // Passes a received message on without copying it.
  virtual void Relay(PeerId to, uint8_t channel, Packet& packet) = 0;
  // Ends the connection; the core has already forgotten the peer.
  virtual void Drop(PeerId who, DropReason why) = 0;
};

struct CoreConfig {
  size_t maxPeers = 4000;
  size_t maxRooms = 1000;
  int roomsPerAddress = 8;       // rooms made from one IPv4 address at a time; 0: no limit
  size_t maxMessage = kDefaultMaxMessage;
  double messagesPerSecond = 60;  // per peer; bursts of twice that
  uint64_t helloTimeoutMs = 5000;
  uint64_t roomListIntervalMs = 250;
  uint64_t drainMs = 60000;
};

struct CoreStats {
  uint64_t relayed = 0;           // messages passed on (each recipient counts)
  uint64_t streamDiscarded = 0;   // stream writes over a peer's rate
  uint64_t dropped = 0;           // peers dropped for misbehaving
  size_t peers = 0;
  size_t rooms = 0;
};

class RoomCore {
 public:
  // log gets one line per room event (no payloads); null: silent.
  RoomCore(CoreConfig config, Outbox& outbox, std::function<void(std::string_view)> log);
  ~RoomCore();
  RoomCore(const RoomCore&) = delete;
  RoomCore& operator=(const RoomCore&) = delete;

  void OnConnect(PeerId id, uint32_t ipv4, uint16_t port, uint64_t nowMs);
  void OnReceive(PeerId id, uint8_t channel, Packet& packet, uint64_t nowMs);
  void OnDisconnect(PeerId id);
  // Room lists, greeting deadlines and the drain; call a few times a second or more.
  void Tick(uint64_t nowMs);

  // Stop taking players: lobby peers go now, rooms may finish their race until the drain time.
  void BeginDrain(uint64_t nowMs);
  bool draining() const { return draining_; }
  // Nobody is left (or the drain time is over and everyone was told to go).
  bool Drained() const;

  const CoreStats& stats() const { return stats_; }
  const CoreConfig& config() const { return config_; }

 private:
  struct Room;
  struct Lobby;
  struct Peer;

  Peer* Get(PeerId id);
  void Log(const std::string& line);
  std::string Describe(const Peer& p) const;
  void DropPeer(Peer& p, DropReason why);
  void Forget(Peer& p);

  void OnHello(Peer& p, Reader& r);
  void OnCreate(Peer& p, Reader& r, uint64_t nowMs);
  void OnJoin(Peer& p, std::string_view name);
  void OnJoinRandom(Peer& p);
  void OnLeave(Peer& p);
  void OnClose(Peer& p);
  void OnInstantiate(Peer& p, Packet& packet);
  void OnRpc(Peer& p, Packet& packet);
  void OnStream(Peer& p, Packet& packet);
  // Stamps the sender's actor and passes the packet to the target players of its room.
  void Relay(Peer& from, Packet& packet, uint8_t channel, Target target);

  void Fail(Peer& p, Kind request, Failure why);
  void Enter(Peer& p, Room& room, bool created);
  void RemoveFromRoom(Peer& p);
  void EnterLobby(Peer& p);
  void SendRoomList(Lobby& lobby, const std::vector<PeerId>& to);
  bool TakeToken(Peer& p, uint64_t nowMs);
  std::string NewRoomName();

  CoreConfig config_;
  Outbox& out_;
  std::function<void(std::string_view)> log_;
  std::vector<std::unique_ptr<Peer>> peers_;  // by PeerId, made on first connect
  std::unordered_map<std::string, std::unique_ptr<Lobby>> lobbies_;
  std::unordered_map<uint32_t, int> roomsByAddress_;
  std::vector<uint8_t> scratch_;
  uint64_t roomSeq_ = 0;
  uint64_t nameState_[2];
  bool draining_ = false;
  uint64_t drainDeadline_ = 0;
  bool drainExpired_ = false;
  CoreStats stats_;
};

}  // namespace velgrim::rooms
