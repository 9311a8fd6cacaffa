/*
 * Carries messages between raw clients and a real service over loopback, with one loop driving
 * both sides. A client's Send goes out at once, but arrivals are read only when Turn steps the
 * service and then each client, whose Service fills its inbox. Until, Run and Await repeat Turn;
 * Connect, Greeted and InRoom use them to take a client through connection, greeting and room
 * request in that order. Tests take messages from the inbox by kind, so one left unread can
 * satisfy a later wait for the same kind.
 */
#pragma once
// The room-service tests speak the wire protocol directly: a raw ENet client that sends any
// bytes (well-formed or not) and keeps everything it receives, message builders and readers,
// and the service run in the test's own thread so every exchange is stepped, not raced.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "rooms/protocol.h"
#include "rooms/service.h"

namespace velgrim::rooms::test {

using Bytes = std::vector<uint8_t>;

struct Message {
  uint8_t channel = 0;
  Bytes bytes;
  // An empty message has no kind byte to read, so it gets the zero value. The byte is not checked
  // against the known kinds.
  Kind kind() const { return bytes.empty() ? Kind{} : static_cast<Kind>(bytes[0]); }
};

class RawClient {
 public:
  // Only starts the connection; the handshake completes during later calls of Service, which set
  // connected or disconnected.
  explicit RawClient(uint16_t port, uint32_t connectData = kConnectData) {
    enet_initialize();
    host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    // ENet refuses to send a packet above this size. Four times kDefaultMaxMessage lets a test
    // send messages beyond that limit.
    host_->maximumPacketSize = 4 * kDefaultMaxMessage;
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer_ = enet_host_connect(host_, &a, kChannelCount, connectData);
    // Zero keeps ENet's default retry limit; the equal minimum and maximum end the connection
    // after about three seconds without acknowledgement. An unanswered connect thus reports
    // disconnected within the five seconds Connect waits.
    enet_peer_timeout(peer_, 0, 3000, 3000);
  }
  ~RawClient() {
    if (peer_ && !vanished_) enet_peer_disconnect_now(peer_, 0);
    enet_host_flush(host_);
    enet_host_destroy(host_);
  }
  // The destructor destroys the ENet host, so a copy would destroy it twice.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // One turn without waiting: what arrived goes to the inbox, what is queued goes out.
  void Service() {
    if (vanished_) return;
    ENetEvent ev;
    // Each call yields at most one event, so the loop runs until none is left; the zero timeout
    // keeps it from waiting.
    while (enet_host_service(host_, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        disconnected = true;
        // A disconnect by the other side carries its reason in the event's data; a timeout gives
        // zero.
        dropReason = static_cast<DropReason>(ev.data);
      }
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        Message m;
        m.channel = ev.channelID;
        m.bytes.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        inbox.push_back(std::move(m));
        // A received packet belongs to the receiver, so it is freed here, after its bytes were
        // copied into the message.
        enet_packet_destroy(ev.packet);
      }
    }
    enet_host_flush(host_);
  }
  void Send(const Bytes& bytes, uint8_t channel = kReliableChannel) {
    // ENet copies the bytes, so the caller may pass a temporary. Without the fragment flag, ENet
    // would send an unreliable packet too big for one datagram as reliable fragments, and a large
    // stream write would never be lost.
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(),
                                       channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    // ENet takes over the packet only when the send succeeds; after a failure it is still ours to
    // free.
    if (enet_peer_send(peer_, channel, p) < 0) enet_packet_destroy(p);
    enet_host_flush(host_);
  }
  // Removes and returns the first message of that kind; the others stay.
  std::optional<Message> Take(Kind kind) {
    for (auto it = inbox.begin(); it != inbox.end(); ++it)
      if (it->kind() == kind) {
        Message m = std::move(*it);
        inbox.erase(it);
        return m;
      }
    return std::nullopt;
  }
  size_t Count(Kind kind) const {
    size_t n = 0;
    for (const auto& m : inbox) n += m.kind() == kind;
    return n;
  }
  // Reliable datagrams ENet had to send again lately.
  uint32_t resent() const { return peer_->packetsLost; }
  // Like a device whose app died: no goodbye, no more answers.
  void Vanish() {
    // The reset sends nothing to the service, which has to find the loss through its own timeout.
    enet_peer_reset(peer_);
    vanished_ = true;
  }

  bool connected = false;
  bool disconnected = false;
  DropReason dropReason = DropReason::None;
  std::deque<Message> inbox;

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool vanished_ = false;
};

// Client messages.
inline Bytes Msg(const std::function<void(Writer&)>& fill) {
  Bytes b;
  Writer w(b);
  fill(w);
  return b;
}
// The version and protocol are parameters so that a test can greet with ones that differ from the
// defaults.
inline Bytes Hello(std::string_view nick = "", std::string_view version = "v1.0", uint16_t protocol = kProtocolVersion) {
  return Msg([&](Writer& w) { w.Kind(Kind::Hello).U16(protocol).Text(version).Text(nick); });
}
inline Bytes Create(std::string_view name, uint8_t maxPlayers = 2) {
  return Msg([&](Writer& w) { w.Kind(Kind::CreateRoom).Text(name).U8(maxPlayers); });
}
inline Bytes Join(std::string_view name) { return Msg([&](Writer& w) { w.Kind(Kind::JoinRoom).Text(name); }); }
inline Bytes JoinRandom() { return Msg([](Writer& w) { w.Kind(Kind::JoinRandom); }); }
inline Bytes Leave() { return Msg([](Writer& w) { w.Kind(Kind::LeaveRoom); }); }
inline Bytes Close() { return Msg([](Writer& w) { w.Kind(Kind::CloseRoom); }); }
inline Bytes Instantiate(uint32_t viewId, std::string_view templ, uint32_t actor = 0) {
  return Msg([&](Writer& w) { w.Kind(Kind::Instantiate).U32(actor).U32(viewId).Text(templ); });
}
inline Bytes Rpc(Target target, uint32_t viewId, std::string_view name, const std::vector<std::string>& texts,
                 uint32_t actor = 0) {
  return Msg([&](Writer& w) {
    // The argument count is a single byte, so texts may hold at most 255 entries for the count to
    // match the values that follow.
    w.Kind(Kind::Rpc).U32(actor).U8(static_cast<uint8_t>(target)).U32(viewId).Text(name).U8(static_cast<uint8_t>(texts.size()));
    for (const auto& t : texts) w.Value(ValueType::Text, t.data(), t.size());
  });
}
// Writes exactly one value; a stream with another count has to be built with Msg.
inline Bytes Stream(uint32_t viewId, const Bytes& value) {
  return Msg([&](Writer& w) { w.Kind(Kind::Stream).U32(0).U32(viewId).U8(1).Value(ValueType::Bytes, value.data(), value.size()); });
}

// Service messages, read back.
struct Joined {
  bool created = false;
  std::string room;
  int maxPlayers = 0;
  uint32_t self = 0, master = 0;
  std::vector<std::pair<uint32_t, std::string>> players;
};
inline Joined ReadJoined(const Message& m) {
  // Byte 0 is the kind, so reading starts at 1. The message must not be empty, or the size would
  // wrap below zero.
  Reader r(m.bytes.data() + 1, m.bytes.size() - 1);
  Joined j;
  j.created = r.U8() != 0;
  j.room = std::string(r.Text(255));
  j.maxPlayers = r.U8();
  j.self = r.U32();
  j.master = r.U32();
  for (int n = r.U8(); n > 0; --n) {
    uint32_t actor = r.U32();
    j.players.emplace_back(actor, std::string(r.Text(255)));
  }
  EXPECT_TRUE(r.AtEnd());
  return j;
}
struct Listed {
  std::string name;
  int players, maxPlayers;
  // Compares all three fields, so comparing two vectors of these also checks the order of the
  // rooms.
  bool operator==(const Listed&) const = default;
};
inline std::vector<Listed> ReadRoomList(const Message& m) {
  Reader r(m.bytes.data() + 1, m.bytes.size() - 1);
  std::vector<Listed> out;
  for (int n = r.U16(); n > 0; --n) {
    std::string name(r.Text(255));
    int players = r.U8();
    out.push_back({name, players, r.U8()});
  }
  EXPECT_TRUE(r.AtEnd());
  return out;
}
inline std::pair<Kind, Failure> ReadFailed(const Message& m) {
  // Three bytes: the kind of this message, the kind of the request that failed, and the reason.
  EXPECT_EQ(m.bytes.size(), 3u);
  return {static_cast<Kind>(m.bytes[1]), static_cast<Failure>(m.bytes[2])};
}
// Returns the actor that left, then the master after it left.
inline std::pair<uint32_t, uint32_t> ReadPlayerLeft(const Message& m) {
  Reader r(m.bytes.data() + 1, m.bytes.size() - 1);
  uint32_t actor = r.U32();
  return {actor, r.U32()};
}
// An RPC as received: sender's actor, target, view, name and text arguments.
struct ReceivedRpc {
  uint32_t actor;
  Target target;
  uint32_t viewId;
  std::string name;
  std::vector<std::string> args;
};
inline ReceivedRpc ReadRpc(const Message& m) {
  RpcHead h;
  EXPECT_TRUE(ParseRpc(m.bytes.data(), m.bytes.size(), h));
  ReceivedRpc out{h.actor, h.target, h.viewId, std::string(h.name), {}};
  // ParseRpc reports where the arguments start, so the head need not be read again.
  Reader r(m.bytes.data() + h.argsOffset, m.bytes.size() - h.argsOffset);
  for (int i = 0; i < h.argCount; ++i) {
    ValueType t;
    std::string_view v;
    r.Value(t, v);
    out.args.emplace_back(v);
  }
  return out;
}

inline ServiceConfig TestConfig() {
  ServiceConfig c;
  // Port 0 lets the system choose a free port, so tests running side by side do not collide;
  // clients ask the service for the number.
  c.port = 0;
  // Short enough for a vanished client to be noticed within the default five seconds of Await.
  c.peerTimeoutMs = 1000;
  c.core.roomListIntervalMs = 50;
  c.core.messagesPerSecond = 2000;  // the tests send faster than a game, all from one address;
  c.core.roomsPerAddress = 0;       // both limits have their own tests
  return c;
}

// The service and its clients, all stepped from the test's thread.
class Net {
 public:
  explicit Net(ServiceConfig config = TestConfig())
      : service(std::move(config), [this](std::string_view line) { log.emplace_back(line); }) {
    std::string error;
    started = service.Start(&error);
    EXPECT_TRUE(started) << error;
  }

  // The service goes first, so what it sends in this step can reach the clients' inboxes in the
  // same turn.
  void Turn() {
    service.Step(1);
    for (auto& c : clients) c->Service();
  }
  bool Until(const std::function<bool()>& done, double seconds = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the clock, so one that already holds needs no turn and the
    // result of the last turn still counts. It may run many times; a condition that calls Take
    // uses up messages on each try.
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Turn();
    }
    return true;
  }
  // Steps for a while, whatever happens.
  void Run(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) Turn();
  }
  std::optional<Message> Await(RawClient& c, Kind kind, double seconds = 5) {
    std::optional<Message> m;
    // A message already in the inbox counts at once. Each try overwrites m, so a timeout leaves it
    // empty.
    Until([&] { return (m = c.Take(kind)).has_value(); }, seconds);
    return m;
  }

  RawClient& Connect(uint32_t connectData = kConnectData) {
    // Clients live on the heap, so references handed out earlier stay valid when the vector grows.
    clients.push_back(std::make_unique<RawClient>(service.port(), connectData));
    RawClient& c = *clients.back();
    // A refusal ends the wait too, so a test can go on to look at disconnected and dropReason.
    EXPECT_TRUE(Until([&] { return c.connected || c.disconnected; })) << "no connection";
    return c;
  }
  // Connected, greeted and in the lobby, with the first room list read.
  RawClient& Greeted(std::string_view nick = "", std::string_view version = "v1.0") {
    RawClient& c = Connect();
    c.Send(Hello(nick, version));
    EXPECT_TRUE(Await(c, Kind::Welcome).has_value());
    EXPECT_TRUE(Await(c, Kind::RoomList).has_value());
    return c;
  }
  // Greeted and inside a room it created (or joined).
  Joined InRoom(RawClient& c, const Bytes& request) {
    c.Send(request);
    auto m = Await(c, Kind::Joined);
    EXPECT_TRUE(m.has_value()) << "not let in";
    return m ? ReadJoined(*m) : Joined{};
  }
  bool Logged(std::string_view part) const {
    for (const auto& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  // Declared before the service, whose log callback writes here: it is built earlier and destroyed
  // later. The clients come last, so they go first, while the service still exists.
  std::vector<std::string> log;
  RoomService service;
  bool started = false;
  std::vector<std::unique_ptr<RawClient>> clients;
};

}  // namespace velgrim::rooms::test
