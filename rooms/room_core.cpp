/*
 * Keeps the service's peers, lobbies and rooms: connection events, packets and ticks come in with
 * their time, and answers leave through out_. A greeted peer sits in the lobby of its game
 * version, moves into a room and back, and each lobby owns its rooms. The service's own messages
 * are built in the shared scratch_ buffer; Instantiate, Rpc and Stream packets are checked,
 * stamped and passed on. Malformed messages end in DropPeer, refused requests in Fail. Peers leave
 * the books through Forget, which keeps counters, rooms and lobbies in step.
 */
#include "rooms/room_core.h"

#include <algorithm>
#include <random>

namespace velgrim::rooms {

struct RoomCore::Room {
  struct Instance {
    uint32_t actor;
    uint32_t viewId;
    std::string templateName;
  };
  std::string name;
  Lobby* lobby = nullptr;
  int maxPlayers = kMaxPlayersPerRoom;
  bool open = true;
  // Slots 0 to count - 1 are filled in join order without gaps; RemoveFromRoom takes members[0] as
  // the next master.
  Peer* members[kMaxPlayersPerRoom] = {};
  int count = 0;
  uint32_t masterActor = 0;
  // Goes up with each entry and is not reused: if actor 2 leaves, the next player is actor 3.
  uint32_t nextActor = 1;
  // Kept apart from the members, since the room counts against its creator's address even after
  // that player has left.
  uint32_t creatorIp = 0;
  uint64_t seq = 0;
  std::vector<Instance> instances;
};

struct RoomCore::Lobby {
  std::string version;
  std::vector<PeerId> members;  // greeted peers not in a room
  std::unordered_map<std::string, std::unique_ptr<Room>> rooms;
  // Raw pointers to the rooms owned by the map above, so both must change together.
  std::vector<Room*> order;     // oldest first
  size_t peers = 0;             // every greeted peer of this version
  bool dirty = true;
  uint64_t lastListMs = 0;
};

struct RoomCore::Peer {
  // Gone means dropped here while the disconnect has yet to be reported; OnDisconnect then makes
  // the slot Free. Neither of the two counts in stats_.peers.
  enum class State { Free, Greeting, Lobby, InRoom, Gone };
  State state = State::Free;
  PeerId id = 0;
  uint32_t ip = 0;
  uint16_t port = 0;
  uint64_t connectedAt = 0;
  std::string nickname;
  Lobby* lobby = nullptr;
  Room* room = nullptr;
  uint32_t actor = 0;
  double tokens = 0;
  uint64_t refilledAt = 0;
};

namespace {

// Actor numbers stay small enough that their view numbers fit in 32 bits.
constexpr uint32_t kMaxActor = 4'000'000;

std::string Address(uint32_t ip, uint16_t port) {
  // ENet keeps IPv4 addresses in network order.
  const auto* b = reinterpret_cast<const uint8_t*>(&ip);
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]) +
         ":" + std::to_string(port);
}

uint64_t SplitMix(uint64_t& s) {
  uint64_t z = (s += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

RoomCore::RoomCore(CoreConfig config, Outbox& outbox, std::function<void(std::string_view)> log)
    : config_(config), out_(outbox), log_(std::move(log)) {
  // Peer ids index this vector directly; a slot stays null until its first connect.
  peers_.resize(config_.maxPeers);
  std::random_device rd;
  nameState_[0] = (uint64_t{rd()} << 32) ^ rd();
  nameState_[1] = (uint64_t{rd()} << 32) ^ rd();
  scratch_.reserve(1024);
}

// Defined here because the unique_ptrs need the complete types of Peer and Lobby to delete them.
RoomCore::~RoomCore() = default;

RoomCore::Peer* RoomCore::Get(PeerId id) { return id < peers_.size() ? peers_[id].get() : nullptr; }

void RoomCore::Log(const std::string& line) {
  if (log_) log_(line);
}

std::string RoomCore::Describe(const Peer& p) const { return "peer " + std::to_string(p.id) + " (" + Address(p.ip, p.port) + ")"; }

void RoomCore::OnConnect(PeerId id, uint32_t ipv4, uint16_t port, uint64_t nowMs) {
  if (id >= peers_.size()) {
    out_.Drop(id, DropReason::None);
    return;
  }
  if (!peers_[id]) peers_[id] = std::make_unique<Peer>();
  Peer& p = *peers_[id];
  if (p.state != Peer::State::Free) Forget(p);  // the transport reused a slot it never closed
  p = Peer{};
  p.id = id;
  p.ip = ipv4;
  p.port = port;
  p.connectedAt = nowMs;
  p.tokens = 2 * config_.messagesPerSecond;
  p.refilledAt = nowMs;
  p.state = Peer::State::Greeting;
  ++stats_.peers;
  // The peer is counted and set to Greeting first, because DropPeer goes through Forget, which
  // takes 1 off stats_.peers.
  if (draining_) DropPeer(p, DropReason::Draining);
}

void RoomCore::OnDisconnect(PeerId id) {
  Peer* p = Get(id);
  if (!p || p->state == Peer::State::Free) return;
  // A Gone peer already left the books in Forget; for it this call just frees the slot.
  if (p->state != Peer::State::Gone) {
    if (p->room) Log("room '" + p->room->name + "': actor " + std::to_string(p->actor) + " lost (" + Describe(*p) + ")");
    Forget(*p);
  }
  p->state = Peer::State::Free;
}

// A token bucket: at 60 messages per second it holds up to 120, and a gap of 50 ms gives back 50 *
// 60 / 1000 = 3. Fractions are kept between calls, so short gaps add up.
bool RoomCore::TakeToken(Peer& p, uint64_t nowMs) {
  const double burst = 2 * config_.messagesPerSecond;
  // Without this test an earlier nowMs would wrap the unsigned difference and fill the bucket.
  if (nowMs > p.refilledAt) {
    p.tokens = std::min(burst, p.tokens + static_cast<double>(nowMs - p.refilledAt) * config_.messagesPerSecond / 1000.0);
    p.refilledAt = nowMs;
  }
  if (p.tokens < 1) return false;
  p.tokens -= 1;
  return true;
}

void RoomCore::OnReceive(PeerId id, uint8_t channel, Packet& packet, uint64_t nowMs) {
  Peer* peer = Get(id);
  if (!peer || peer->state == Peer::State::Free || peer->state == Peer::State::Gone) return;
  Peer& p = *peer;
  if (packet.size > config_.maxMessage) return DropPeer(p, DropReason::TooLarge);
  if (packet.size == 0 || channel >= kChannelCount) return DropPeer(p, DropReason::Malformed);
  const bool stream = channel == kStreamChannel;
  if (!TakeToken(p, nowMs)) {
    // Stream writes are unreliable anyway: the excess is lost. A reliable message cannot be
    // lost without breaking the order the peers rely on, so the sender goes.
    if (stream) return void(++stats_.streamDiscarded);
    return DropPeer(p, DropReason::TooManyMessages);
  }
  const auto kind = static_cast<Kind>(packet.data[0]);
  if (p.state == Peer::State::Greeting) {
    if (stream || kind != Kind::Hello) return DropPeer(p, DropReason::Malformed);
    Reader r(packet.data + 1, packet.size - 1);
    return OnHello(p, r);
  }
  if (stream) {
    if (kind != Kind::Stream) return DropPeer(p, DropReason::Malformed);
    return OnStream(p, packet);
  }
  // This reader starts after the kind byte. OnInstantiate and OnRpc take the whole packet, since
  // their parsers read the kind themselves and Relay stamps the packet in place.
  Reader r(packet.data + 1, packet.size - 1);
  switch (kind) {
    case Kind::CreateRoom: return OnCreate(p, r, nowMs);
    case Kind::JoinRoom: {
      std::string_view name = r.Text(kMaxNameBytes);
      if (!r.AtEnd()) return DropPeer(p, DropReason::Malformed);
      return OnJoin(p, name);
    }
    case Kind::JoinRandom:
      if (!r.AtEnd()) return DropPeer(p, DropReason::Malformed);
      return OnJoinRandom(p);
    case Kind::LeaveRoom:
      if (!r.AtEnd()) return DropPeer(p, DropReason::Malformed);
      return OnLeave(p);
    case Kind::CloseRoom:
      if (!r.AtEnd()) return DropPeer(p, DropReason::Malformed);
      return OnClose(p);
    case Kind::Instantiate: return OnInstantiate(p, packet);
    case Kind::Rpc: return OnRpc(p, packet);
    // Also catches a second Hello, and a Stream sent on the reliable channel.
    default: return DropPeer(p, DropReason::Malformed);
  }
}

void RoomCore::OnHello(Peer& p, Reader& r) {
  uint16_t version = r.U16();
  std::string_view gameVersion = r.Text(kMaxGameVersionBytes);
  std::string_view nickname = r.Text(kMaxNicknameBytes);
  if (!r.AtEnd()) return DropPeer(p, DropReason::Malformed);
  if (version != kProtocolVersion) return DropPeer(p, DropReason::BadProtocol);
  if (!IsCleanName(gameVersion, kMaxGameVersionBytes) || !IsCleanName(nickname, kMaxNicknameBytes, true))
    return DropPeer(p, DropReason::Malformed);
  // For a new version operator[] leaves a null entry, filled just below. Rooms are looked up per
  // lobby, so peers of different versions do not meet.
  auto& slot = lobbies_[std::string(gameVersion)];
  if (!slot) {
    slot = std::make_unique<Lobby>();
    slot->version = gameVersion;
  }
  p.lobby = slot.get();
  ++p.lobby->peers;
  p.nickname = nickname;
  Writer(scratch_).Kind(Kind::Welcome).U16(kProtocolVersion);
  out_.Send(p.id, kReliableChannel, scratch_.data(), scratch_.size());
  EnterLobby(p);
}

void RoomCore::EnterLobby(Peer& p) {
  // Met by a player who leaves a room during a drain: creating and joining are refused by then, so
  // the lobby has nothing to offer.
  if (draining_) return DropPeer(p, DropReason::Draining);
  p.state = Peer::State::Lobby;
  p.lobby->members.push_back(p.id);
  PeerId one[] = {p.id};
  SendRoomList(*p.lobby, std::vector<PeerId>(one, one + 1));
}

void RoomCore::SendRoomList(Lobby& lobby, const std::vector<PeerId>& to) {
  // Rooms with a free place first, then full ones; oldest first within each.
  Writer w(scratch_);
  w.Kind(Kind::RoomList);
  size_t countAt = scratch_.size();
  // A placeholder, since the count is known only after both passes; it is patched in below, low
  // byte first.
  w.U16(0);
  uint16_t n = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (Room* room : lobby.order) {
      // Pass 0 keeps rooms with a free place and pass 1 the full ones: A 2/2, B 1/2, C 1/2 go out
      // as B, C, A.
      if (!room->open || (room->count < room->maxPlayers) != (pass == 0)) continue;
      if (n == kMaxRoomListEntries) break;
      w.Text(room->name).U8(static_cast<uint8_t>(room->count)).U8(static_cast<uint8_t>(room->maxPlayers));
      ++n;
    }
  scratch_[countAt] = static_cast<uint8_t>(n);
  scratch_[countAt + 1] = static_cast<uint8_t>(n >> 8);
  for (PeerId id : to) out_.Send(id, kReliableChannel, scratch_.data(), scratch_.size());
}

// Answers a refused request without dropping the peer, whose state stays as it was.
void RoomCore::Fail(Peer& p, Kind request, Failure why) {
  Writer(scratch_).Kind(Kind::RequestFailed).U8(static_cast<uint8_t>(request)).U8(static_cast<uint8_t>(why));
  out_.Send(p.id, kReliableChannel, scratch_.data(), scratch_.size());
}

std::string RoomCore::NewRoomName() {
  // Unguessable, so a service-named room is joined at random or by being told its name.
  static const char* hex = "0123456789abcdef";
  std::string name(32, '0');
  // Two 64-bit values give 16 hex digits each, lowest four bits first: a value ending in 2f starts
  // its half with "f2".
  uint64_t a = SplitMix(nameState_[0]), b = SplitMix(nameState_[1]);
  for (int i = 0; i < 16; ++i) {
    name[i] = hex[(a >> (4 * i)) & 15];
    name[16 + i] = hex[(b >> (4 * i)) & 15];
  }
  return name;
}

void RoomCore::OnCreate(Peer& p, Reader& r, uint64_t) {
  std::string_view asked = r.Text(kMaxNameBytes);
  uint8_t maxPlayers = r.U8();
  if (!r.AtEnd()) return DropPeer(p, DropReason::Malformed);
  // From here on a refusal is an answer, not a drop. No room or counter changes until the last
  // test has passed, so there is nothing to undo.
  if (p.state != Peer::State::Lobby) return Fail(p, Kind::CreateRoom, Failure::NotInLobby);
  if (draining_) return Fail(p, Kind::CreateRoom, Failure::Draining);
  if (!asked.empty() && !IsCleanName(asked, kMaxNameBytes)) return Fail(p, Kind::CreateRoom, Failure::BadName);
  if (maxPlayers < 1 || maxPlayers > kMaxPlayersPerRoom) return Fail(p, Kind::CreateRoom, Failure::BadMaxPlayers);
  if (stats_.rooms >= config_.maxRooms) return Fail(p, Kind::CreateRoom, Failure::TooManyRooms);
  auto made = roomsByAddress_.find(p.ip);
  if (config_.roomsPerAddress > 0 && made != roomsByAddress_.end() && made->second >= config_.roomsPerAddress)
    return Fail(p, Kind::CreateRoom, Failure::AddressRoomLimit);
  Lobby& lobby = *p.lobby;
  std::string name(asked);
  if (name.empty()) {
    do name = NewRoomName();
    while (lobby.rooms.count(name));
  } else if (lobby.rooms.count(name)) {
    return Fail(p, Kind::CreateRoom, Failure::NameTaken);
  }
  auto room = std::make_unique<Room>();
  room->name = name;
  room->lobby = &lobby;
  room->maxPlayers = maxPlayers;
  room->creatorIp = p.ip;
  room->seq = ++roomSeq_;
  Room* raw = room.get();
  lobby.rooms.emplace(name, std::move(room));
  lobby.order.push_back(raw);
  ++roomsByAddress_[p.ip];
  ++stats_.rooms;
  Log("room '" + name + "' created by " + Describe(p) + ", game " + lobby.version + ", " + std::to_string(stats_.rooms) +
      " rooms");
  Enter(p, *raw, true);
}

void RoomCore::OnJoin(Peer& p, std::string_view name) {
  if (p.state != Peer::State::Lobby) return Fail(p, Kind::JoinRoom, Failure::NotInLobby);
  if (draining_) return Fail(p, Kind::JoinRoom, Failure::Draining);
  if (!IsCleanName(name, kMaxNameBytes)) return Fail(p, Kind::JoinRoom, Failure::BadName);
  auto it = p.lobby->rooms.find(std::string(name));
  if (it == p.lobby->rooms.end()) return Fail(p, Kind::JoinRoom, Failure::NoSuchRoom);
  Room& room = *it->second;
  // Actor numbers run out before view numbers overflow: the highest joiner is 3,999,999, with
  // views up to 3,999,999,999, still below 2^32.
  if (!room.open || room.nextActor >= kMaxActor) return Fail(p, Kind::JoinRoom, Failure::RoomClosed);
  if (room.count >= room.maxPlayers) return Fail(p, Kind::JoinRoom, Failure::RoomFull);
  Enter(p, room, false);
}

void RoomCore::OnJoinRandom(Peer& p) {
  if (p.state != Peer::State::Lobby) return Fail(p, Kind::JoinRandom, Failure::NotInLobby);
  if (draining_) return Fail(p, Kind::JoinRandom, Failure::Draining);
  // The longest-waiting open room first, so nobody waits behind newer rooms.
  for (Room* room : p.lobby->order)
    if (room->open && room->count < room->maxPlayers && room->nextActor < kMaxActor) return Enter(p, *room, false);
  Fail(p, Kind::JoinRandom, Failure::NoOpenRoom);
}

// The caller has checked for a free place, as members is a fixed array. The newcomer gets Joined
// and then the existing objects, so it knows the players before their objects; after that the
// others get PlayerJoined.
void RoomCore::Enter(Peer& p, Room& room, bool created) {
  auto& members = p.lobby->members;
  members.erase(std::remove(members.begin(), members.end(), p.id), members.end());
  p.state = Peer::State::InRoom;
  p.room = &room;
  p.actor = room.nextActor++;
  room.members[room.count++] = &p;
  // True only for the creator, since an empty room is removed at once.
  if (room.count == 1) room.masterActor = p.actor;
  room.lobby->dirty = true;

  // scratch_ is refilled for each message here, so Send must take what it needs before it returns.
  Writer w(scratch_);
  w.Kind(Kind::Joined).U8(created ? 1 : 0).Text(room.name).U8(static_cast<uint8_t>(room.maxPlayers));
  w.U32(p.actor).U32(room.masterActor).U8(static_cast<uint8_t>(room.count));
  for (int i = 0; i < room.count; ++i) w.U32(room.members[i]->actor).Text(room.members[i]->nickname);
  out_.Send(p.id, kReliableChannel, scratch_.data(), scratch_.size());
  // The objects made before this player came, in the order they were made.
  for (const Room::Instance& in : room.instances) {
    Writer(scratch_).Kind(Kind::Instantiate).U32(in.actor).U32(in.viewId).Text(in.templateName);
    out_.Send(p.id, kReliableChannel, scratch_.data(), scratch_.size());
  }
  Writer(scratch_).Kind(Kind::PlayerJoined).U32(p.actor).Text(p.nickname);
  for (int i = 0; i < room.count; ++i)
    if (room.members[i] != &p) out_.Send(room.members[i]->id, kReliableChannel, scratch_.data(), scratch_.size());
  if (!created)
    Log("room '" + room.name + "' joined by " + Describe(p) + " as actor " + std::to_string(p.actor) + ", " +
        std::to_string(room.count) + "/" + std::to_string(room.maxPlayers));
}

// Takes p out of its room and tells the remaining members; telling p is left to the caller. An
// emptied room is deleted here, so callers must not use a reference to it afterwards.
void RoomCore::RemoveFromRoom(Peer& p) {
  Room& room = *p.room;
  Lobby& lobby = *room.lobby;
  int at = 0;
  while (at < room.count && room.members[at] != &p) ++at;
  // Shifting down, not swapping, keeps the join order that the choice of master relies on.
  for (int i = at; i + 1 < room.count; ++i) room.members[i] = room.members[i + 1];
  if (at < room.count) room.members[--room.count] = nullptr;
  const uint32_t actor = p.actor;
  p.room = nullptr;
  p.actor = 0;
  p.state = Peer::State::Lobby;  // on the way back; EnterLobby lists it there
  lobby.dirty = true;
  if (room.count == 0) {
    Log("room '" + room.name + "' removed, " + std::to_string(stats_.rooms - 1) + " rooms");
    if (--roomsByAddress_[room.creatorIp] <= 0) roomsByAddress_.erase(room.creatorIp);
    lobby.order.erase(std::find(lobby.order.begin(), lobby.order.end(), &room));
    --stats_.rooms;
    // erase destroys the room, so the key must not live inside it.
    std::string key = std::move(room.name);
    lobby.rooms.erase(key);  // room is gone from here on
    return;
  }
  room.instances.erase(std::remove_if(room.instances.begin(), room.instances.end(),
                                      [&](const Room::Instance& in) { return in.actor == actor; }),
                       room.instances.end());
  std::string passed;
  if (room.masterActor == actor) {
    // The longest-standing member takes over: with actors 1 and 2, when 1 leaves, 2 has moved to
    // members[0].
    room.masterActor = room.members[0]->actor;
    passed = ", master now actor " + std::to_string(room.masterActor);
  }
  Writer(scratch_).Kind(Kind::PlayerLeft).U32(actor).U32(room.masterActor);
  for (int i = 0; i < room.count; ++i) out_.Send(room.members[i]->id, kReliableChannel, scratch_.data(), scratch_.size());
  Log("room '" + room.name + "': actor " + std::to_string(actor) + " left, " + std::to_string(room.count) + "/" +
      std::to_string(room.maxPlayers) + passed);
}

void RoomCore::OnLeave(Peer& p) {
  if (p.state != Peer::State::InRoom) return;  // nothing to leave: harmless
  RemoveFromRoom(p);
  Writer(scratch_).Kind(Kind::Left);
  out_.Send(p.id, kReliableChannel, scratch_.data(), scratch_.size());
  EnterLobby(p);
}

// Any member may close the room, and nothing here opens it again. Its members stay, and the room
// disappears from the lists.
void RoomCore::OnClose(Peer& p) {
  if (p.state != Peer::State::InRoom || !p.room->open) return;
  p.room->open = false;
  p.room->lobby->dirty = true;
  Log("room '" + p.room->name + "' closed to new players by actor " + std::to_string(p.actor));
}

void RoomCore::OnInstantiate(Peer& p, Packet& packet) {
  InstantiateHead head;
  if (!ParseInstantiate(packet.data, packet.size, head)) return DropPeer(p, DropReason::Malformed);
  // A well-formed message from outside a room is ignored without a penalty; OnRpc and OnStream do
  // the same.
  if (p.state != Peer::State::InRoom) return;
  Room& room = *p.room;
  // Actor 2 may use views 2001 to 2999; 2000 itself belongs to no actor.
  if (!ViewOfActor(head.viewId, p.actor)) return DropPeer(p, DropReason::Malformed);
  for (const Room::Instance& in : room.instances)
    if (in.viewId == head.viewId) return DropPeer(p, DropReason::Malformed);
  if (room.instances.size() >= kMaxInstancesPerRoom) return DropPeer(p, DropReason::Limit);
  room.instances.push_back({p.actor, head.viewId, std::string(head.templateName)});
  Relay(p, packet, kReliableChannel, Target::Others);
}

// Overwrites the actor field in the packet itself and sends the same bytes to each receiver, so a
// number the sender wrote there has no effect. Target::All skips the sender just as Others does.
void RoomCore::Relay(Peer& from, Packet& packet, uint8_t channel, Target target) {
  Room& room = *from.room;
  StampActor(packet.data, from.actor);
  for (int i = 0; i < room.count; ++i) {
    Peer* m = room.members[i];
    // The master may be the sender itself when the master passed to it on the way.
    bool to = target == Target::Master ? m->actor == room.masterActor : m != &from;
    if (!to) continue;
    out_.Relay(m->id, channel, packet);
    ++stats_.relayed;
  }
}

void RoomCore::OnRpc(Peer& p, Packet& packet) {
  RpcHead head;
  if (!ParseRpc(packet.data, packet.size, head)) return DropPeer(p, DropReason::Malformed);
  if (p.state != Peer::State::InRoom) return;
  Relay(p, packet, kReliableChannel, head.target);
}

void RoomCore::OnStream(Peer& p, Packet& packet) {
  StreamHead head;
  if (!ParseStream(packet.data, packet.size, head)) return DropPeer(p, DropReason::Malformed);
  if (p.state != Peer::State::InRoom) return;
  Room& room = *p.room;
  // Only the owner writes a view's stream (the master for the scene's fixed views).
  bool owner = ViewOfActor(head.viewId, p.actor) || (head.viewId < kViewsPerActor && p.actor == room.masterActor);
  // Counted and ignored, while a wrong view number in OnInstantiate costs the connection.
  if (!owner) return void(++stats_.streamDiscarded);
  Relay(p, packet, kStreamChannel, Target::Others);
}

void RoomCore::Forget(Peer& p) {
  // Comes first, because RemoveFromRoom still needs the lobby, which may be deleted below.
  if (p.room) RemoveFromRoom(p);
  if (p.lobby) {
    auto& members = p.lobby->members;
    members.erase(std::remove(members.begin(), members.end(), p.id), members.end());
    // Peers in rooms are counted too, so at 0 the lobby has no rooms left either.
    if (--p.lobby->peers == 0) lobbies_.erase(p.lobby->version);
    p.lobby = nullptr;
  }
  // Takes effect once per connection: RemoveFromRoom leaves the state at Lobby, and a peer already
  // Gone is skipped.
  if (p.state != Peer::State::Free && p.state != Peer::State::Gone) --stats_.peers;
  p.state = Peer::State::Gone;
}

// The peer stays Gone, and OnReceive ignores it, until OnDisconnect frees the slot. Handlers
// return straight after this call, as p no longer has a room or a lobby.
void RoomCore::DropPeer(Peer& p, DropReason why) {
  if (why != DropReason::Draining) {
    ++stats_.dropped;
    Log(Describe(p) + " dropped: " + DropReasonText(why));
  }
  Forget(p);
  out_.Drop(p.id, why);
}

void RoomCore::Tick(uint64_t nowMs) {
  for (auto& slot : peers_)
    if (slot && slot->state == Peer::State::Greeting && nowMs - slot->connectedAt >= config_.helloTimeoutMs)
      DropPeer(*slot, DropReason::NoHello);
  // A changed list goes out at most once per interval. dirty stays set while the lobby is empty or
  // the interval still runs, so the change is not lost.
  for (auto& [version, lobby] : lobbies_) {
    if (!lobby->dirty || lobby->members.empty() || nowMs - lobby->lastListMs < config_.roomListIntervalMs) continue;
    SendRoomList(*lobby, lobby->members);
    lobby->dirty = false;
    lobby->lastListMs = nowMs;
  }
  if (draining_ && !drainExpired_ && nowMs >= drainDeadline_) {
    drainExpired_ = true;
    Log("drain time over, closing " + std::to_string(stats_.peers) + " connections");
    // peers_ keeps its size, so it can be walked while DropPeer deletes rooms and lobbies.
    for (auto& slot : peers_)
      if (slot && slot->state != Peer::State::Free && slot->state != Peer::State::Gone)
        DropPeer(*slot, DropReason::Draining);
  }
}

void RoomCore::BeginDrain(uint64_t nowMs) {
  // A second call must not push the deadline back.
  if (draining_) return;
  draining_ = true;
  drainDeadline_ = nowMs + config_.drainMs;
  Log("draining: " + std::to_string(stats_.rooms) + " rooms, " + std::to_string(stats_.peers) + " connections");
  for (auto& slot : peers_)
    if (slot && (slot->state == Peer::State::Greeting || slot->state == Peer::State::Lobby))
      DropPeer(*slot, DropReason::Draining);
  // No list goes out for this, since the loop above has just emptied the lobbies of waiting
  // members.
  for (auto& [version, lobby] : lobbies_)
    for (Room* room : lobby->order) room->open = false;
}

// Gone peers are not counted, so this can hold before their disconnects have been reported.
bool RoomCore::Drained() const { return draining_ && stats_.peers == 0; }

}  // namespace velgrim::rooms
