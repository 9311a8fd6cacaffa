// Fuzz target for the room service's packet handling: the input is a script of connects,
// packets, disconnects, clock steps and a drain for four peers (two addresses), played into the
// room core. Besides memory errors it traps when the core sends to a peer it dropped or relays
// something that does not parse.
//
// Each record: op byte, 16-bit little-endian length, then for packets that many bytes.
//   op & 3          peer 0..3
//   (op >> 2) & 1   channel (reliable, stream)
//   (op >> 3) & 7   0 packet, 1 connect, 2 disconnect, 3 clock step of `length` ms,
//                   4 drain, 5 packet on a channel that does not exist, 6-7 packet
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rooms/room_core.h"

namespace {

using namespace velgrim::rooms;

constexpr PeerId kPeers = 4;

class CheckedOutbox : public Outbox {
 public:
  bool dropped[kPeers] = {};
  void Send(PeerId to, uint8_t channel, const uint8_t* data, size_t size) override {
    if (to >= kPeers || dropped[to] || channel != kReliableChannel || size == 0) __builtin_trap();
    const auto kind = static_cast<Kind>(data[0]);
    InstantiateHead in;
    bool known = kind == Kind::Welcome || kind == Kind::RoomList || kind == Kind::Joined || kind == Kind::RequestFailed ||
                 kind == Kind::Left || kind == Kind::PlayerJoined || kind == Kind::PlayerLeft ||
                 (kind == Kind::Instantiate && ParseInstantiate(data, size, in));
    if (!known) __builtin_trap();
  }
  void Relay(PeerId to, uint8_t channel, Packet& p) override {
    if (to >= kPeers || dropped[to]) __builtin_trap();
    RpcHead rpc;
    StreamHead stream;
    InstantiateHead in;
    bool ok = channel == kStreamChannel ? ParseStream(p.data, p.size, stream) && stream.actor != 0
                                        : (ParseRpc(p.data, p.size, rpc) && rpc.actor != 0) ||
                                              (ParseInstantiate(p.data, p.size, in) && in.actor != 0);
    if (!ok) __builtin_trap();
  }
  void Drop(PeerId who, DropReason) override {
    if (who < kPeers) dropped[who] = true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CoreConfig config;
  config.maxPeers = kPeers;
  config.maxRooms = 3;
  config.roomsPerAddress = 2;
  config.maxMessage = 600;
  config.messagesPerSecond = 50;
  config.helloTimeoutMs = 1000;
  config.roomListIntervalMs = 100;
  config.drainMs = 2000;
  CheckedOutbox out;
  RoomCore core(config, out, nullptr);
  bool connected[kPeers] = {};
  uint64_t now = 1000;
  std::vector<uint8_t> packet;

  size_t i = 0;
  while (i + 3 <= size) {
    const uint8_t op = data[i];
    size_t length = static_cast<size_t>(data[i + 1] | data[i + 2] << 8);
    i += 3;
    const PeerId peer = op & 3;
    const uint8_t channel = (op >> 2) & 1;
    const int action = (op >> 3) & 7;
    switch (action) {
      case 1:
        if (connected[peer]) core.OnDisconnect(peer);
        out.dropped[peer] = false;
        core.OnConnect(peer, peer < 2 ? 0x0100007fu : 0x0200007fu, static_cast<uint16_t>(40000 + peer), now);
        connected[peer] = true;
        continue;
      case 2:
        if (connected[peer]) core.OnDisconnect(peer);
        connected[peer] = false;
        continue;
      case 3:
        now += length;
        core.Tick(now);
        continue;
      case 4:
        core.BeginDrain(now);
        continue;
      default:
        break;
    }
    if (length > size - i) length = size - i;
    if (connected[peer]) {
      packet.assign(data + i, data + i + length);
      Packet p{packet.data(), packet.size(), nullptr};
      core.OnReceive(peer, action == 5 ? 2 : channel, p, now);
    }
    i += length;
  }
  core.Tick(now + 100000);
  return 0;
}
