#include "rooms/service.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

namespace velgrim::rooms {

namespace {

uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

PeerId IdOf(ENetHost* host, ENetPeer* peer) { return static_cast<PeerId>(peer - host->peers); }

// The loss knob marks a datagram as compressed without a way to undo it: the receiver, which
// has no decompressor, throws it away, exactly as if the network had lost it. ENet has no hook
// on the sending side otherwise.
size_t LoseOrKeep(void* context, const ENetBuffer*, size_t, size_t, enet_uint8* out, size_t outLimit) {
  auto* lose = static_cast<std::function<bool()>*>(context);
  if (outLimit < 1 || !(*lose)()) return 0;  // 0: send as it is
  out[0] = 0;
  return 1;
}
size_t NoDecompress(void*, const enet_uint8*, size_t, enet_uint8*, size_t) { return 0; }

}  // namespace

void LogToStderr(std::string_view line) {
  char stamp[32];
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::fprintf(stderr, "%s velgrim-rooms: %.*s\n", stamp, static_cast<int>(line.size()), line.data());
}

class RoomService::EnetOutbox : public Outbox {
 public:
  explicit EnetOutbox(ENetHost*& host) : host_(host) {}
  void Send(PeerId to, uint8_t channel, const uint8_t* data, size_t size) override {
    ENetPacket* p = enet_packet_create(data, size, Flags(channel));
    if (p && enet_peer_send(&host_->peers[to], channel, p) < 0) enet_packet_destroy(p);
  }
  void Relay(PeerId to, uint8_t channel, Packet& packet) override {
    auto* p = static_cast<ENetPacket*>(packet.handle);
    p->flags = Flags(channel);
    enet_peer_send(&host_->peers[to], channel, p);  // ENet frees it once every copy is out
  }
  void Drop(PeerId who, DropReason why) override {
    if (who < host_->peerCount) enet_peer_disconnect(&host_->peers[who], static_cast<enet_uint32>(why));
  }

 private:
  static enet_uint32 Flags(uint8_t channel) {
    return channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  }
  ENetHost*& host_;
};

RoomService::RoomService(ServiceConfig config, std::function<void(std::string_view)> log)
    : config_(std::move(config)), log_(std::move(log)) {
  std::random_device rd;
  lossState_ ^= (uint64_t{rd()} << 32) ^ rd();
}

RoomService::~RoomService() {
  core_.reset();
  if (host_) enet_host_destroy(host_);
}

bool RoomService::Lose() {
  if (config_.dropPercent <= 0) return false;
  lossState_ ^= lossState_ << 13;
  lossState_ ^= lossState_ >> 7;
  lossState_ ^= lossState_ << 17;
  return static_cast<double>(lossState_ >> 11) * (100.0 / 9007199254740992.0) < config_.dropPercent;
}

int RoomService::Intercept(ENetHost* host, ENetEvent*) {
  auto* lose = static_cast<std::function<bool()>*>(host->compressor.context);
  return lose && (*lose)() ? 1 : 0;  // 1: taken, never seen by ENet
}

bool RoomService::Start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (enet_initialize() != 0) return fail("cannot initialise ENet");
  if (config_.core.maxPeers < 1 || config_.core.maxPeers > ENET_PROTOCOL_MAXIMUM_PEER_ID)
    return fail("at most " + std::to_string(ENET_PROTOCOL_MAXIMUM_PEER_ID) + " connections");
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, config_.host.c_str()) != 0 && enet_address_set_host(&address, config_.host.c_str()) != 0)
    return fail("cannot resolve " + config_.host);
  address.port = config_.port;
  host_ = enet_host_create(&address, config_.core.maxPeers, kChannelCount, 0, 0);
  if (!host_) return fail("cannot listen on " + config_.host + ":" + std::to_string(config_.port) + " (in use?)");
  ENetAddress bound{};
  enet_socket_get_address(host_->socket, &bound);
  port_ = bound.port;
  // ENet reassembles a message before we see it: refuse anything far above our own limit
  // there, and let the core drop senders of the rest.
  host_->maximumPacketSize = config_.core.maxMessage + 1024;
  host_->maximumWaitingData = 8 * config_.core.maxMessage;
  host_->duplicatePeers = config_.peersPerAddress;
  if (config_.dropPercent > 0) {
    lose_ = [this] { return Lose(); };
    ENetCompressor c{};
    c.context = &lose_;
    c.compress = LoseOrKeep;
    c.decompress = NoDecompress;
    enet_host_compress(host_, &c);
    host_->intercept = Intercept;
  }
  outbox_ = std::make_unique<EnetOutbox>(host_);
  core_ = std::make_unique<RoomCore>(config_.core, *outbox_, log_);
  return true;
}

size_t RoomService::connectedPeers() const {
  // Peers still being said goodbye to count too: ENet stops counting them once asked to go.
  size_t n = 0;
  for (size_t i = 0; host_ && i < host_->peerCount; ++i) n += host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
  return n;
}

void RoomService::Handle(ENetEvent& ev) {
  const PeerId id = IdOf(host_, ev.peer);
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
      if (ev.data != kConnectData) {
        enet_peer_disconnect(ev.peer, static_cast<enet_uint32>(DropReason::BadProtocol));
        return;
      }
      enet_peer_timeout(ev.peer, 0, config_.peerTimeoutMs, config_.peerTimeoutMs);
      core_->OnConnect(id, ev.peer->address.host, ev.peer->address.port, NowMs());
      return;
    case ENET_EVENT_TYPE_RECEIVE: {
      Packet packet{ev.packet->data, ev.packet->dataLength, ev.packet};
      core_->OnReceive(id, ev.channelID, packet, NowMs());
      if (ev.packet->referenceCount == 0) enet_packet_destroy(ev.packet);
      return;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
      core_->OnDisconnect(id);
      return;
    case ENET_EVENT_TYPE_NONE:
      return;
  }
}

void RoomService::Step(uint32_t waitMs) {
  ENetEvent ev;
  int got = enet_host_service(host_, &ev, waitMs);
  while (got > 0) {
    Handle(ev);
    got = enet_host_check_events(host_, &ev);
  }
  const uint64_t now = NowMs();
  if (now - lastTickMs_ >= 20) {
    core_->Tick(now);
    lastTickMs_ = now;
  }
  // No flush here: every enet_host_service call sends what is queued before it waits, and a
  // pass over all peers per turn is most of the relay's own cost.
}

void RoomService::BeginDrain() { core_->BeginDrain(NowMs()); }

int RoomService::Run(const volatile std::sig_atomic_t& signals, const bool* stop) {
  for (;;) {
    if (signals >= 2) break;
    if ((signals >= 1 || (stop && *stop)) && !core_->draining()) BeginDrain();
    Step(10);
    if (core_->Drained()) {
      // Give the goodbyes a moment to be acknowledged.
      const uint64_t until = NowMs() + 2000;
      while (connectedPeers() > 0 && NowMs() < until && signals < 2) Step(10);
      break;
    }
  }
  for (size_t i = 0; i < host_->peerCount; ++i)
    if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) enet_peer_disconnect_now(&host_->peers[i], 0);
  enet_host_flush(host_);
  if (log_) log_("stopped");
  return 0;
}

}  // namespace velgrim::rooms
