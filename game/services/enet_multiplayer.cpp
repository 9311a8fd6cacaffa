/*
 * Runs the game's side of multiplayer rooms over a single ENet connection to a room service.
 * Requests are written into the shared buffer out_ and queued; the answers arrive in Pump, which
 * must be called regularly and from which the events, remote calls and stream observers run. A
 * session moves from Connecting through Greeting to Lobby, then through Joining to InRoom and
 * through Leaving back to Lobby, and nearly every method checks that state first. Views tie world
 * objects to network ids, while handlers and observers are looked up by the same ids. Nothing here
 * is locked, so all calls belong on one thread.
 */
#include "game/services/enet_multiplayer.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/services/network_view.h"
#include "rooms/protocol.h"

namespace velgrim {

namespace r = rooms;

namespace {

// A steady clock, so that a change of the system's wall clock cannot stall or hurry the stream
// sending.
uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The library is initialised once per process, and a failure is remembered rather than tried
// again.
bool EnetReady() {
  static const bool ready = enet_initialize() == 0;
  return ready;
}

void Warn(const std::string& what) { vg::LogWarn("rooms", what); }

// Values as the wire carries them, appended after a head.
bool WriteValues(r::Writer& w, const std::vector<RpcArg>& values) {
  // The count travels as one byte ahead of the values. A refusal leaves the message head behind in
  // the caller's buffer, so a caller that gets false must not send it.
  if (values.size() > r::kMaxValues) return false;
  w.U8(static_cast<uint8_t>(values.size()));
  for (const RpcArg& v : values) {
    if (const auto* text = std::get_if<std::string>(&v))
      w.Value(r::ValueType::Text, text->data(), text->size());
    else {
      const auto& bytes = std::get<std::vector<uint8_t>>(v);
      w.Value(r::ValueType::Bytes, bytes.data(), bytes.size());
    }
  }
  return true;
}

// Reads `count` values into `out`, reusing the storage already there. The message was checked
// whole before, so every read succeeds.
void ReadValues(const uint8_t* data, size_t size, size_t offset, uint8_t count, std::vector<RpcArg>& out) {
  r::Reader reader(data + offset, size - offset);
  // Resizing keeps the elements already there, so a text that lands on a text reuses its memory; a
  // change of type replaces the element.
  out.resize(count);
  for (uint8_t i = 0; i < count; ++i) {
    r::ValueType type;
    std::string_view bytes;
    reader.Value(type, bytes);
    if (type == r::ValueType::Text) {
      if (auto* s = std::get_if<std::string>(&out[i]))
        s->assign(bytes);
      else
        out[i] = std::string(bytes);
    } else {
      const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
      if (auto* v = std::get_if<std::vector<uint8_t>>(&out[i]))
        v->assign(b, b + bytes.size());
      else
        out[i] = std::vector<uint8_t>(b, b + bytes.size());
    }
  }
}

}  // namespace

EnetMultiplayer::EnetMultiplayer(Settings settings) : settings_(std::move(settings)) {
  // SendStreams divides 1000 by this rate, so it must not be zero.
  if (settings_.sendRate < 1) settings_.sendRate = 1;
  out_.reserve(4096);
  // Looked up once here, at start-up, so no frame waits for a name lookup later.
  Resolve();
}

// The views belong to world objects that can outlive this one, and their onDestroyed callbacks
// capture this, so they are cleared before anything else goes.
EnetMultiplayer::~EnetMultiplayer() {
  for (auto& [id, v] : views_) v.view->onDestroyed = nullptr;
  if (host_) {
    if (peer_) enet_peer_disconnect_now(peer_, 0);
    enet_host_flush(host_);
    enet_host_destroy(host_);
  }
}

// A numeric address is tried first, as it needs no name lookup. Success is kept for good, while a
// failure is tried again by the next Connect, which may then wait for the lookup.
bool EnetMultiplayer::Resolve() {
  if (resolved_) return true;
  if (!EnetReady()) return false;
  ENetAddress a{};
  if (enet_address_set_host_ip(&a, settings_.host.c_str()) != 0 && enet_address_set_host(&a, settings_.host.c_str()) != 0)
    return false;
  addressHost_ = a.host;
  resolved_ = true;
  return true;
}

// Only starts the connection: true means an attempt is under way or already done, and the result
// comes later through Pump as the connected or disconnected event. The ENet host is made on first
// use and kept for later connections.
bool EnetMultiplayer::Connect(const std::string& gameVersion) {
  if (state_ != State::Offline) return true;  // connected or on the way
  if (!r::IsCleanName(gameVersion, r::kMaxGameVersionBytes) || !Resolve()) return false;
  if (!host_) {
    host_ = enet_host_create(nullptr, 1, r::kChannelCount, 0, 0);
    if (!host_) return false;
    host_->maximumPacketSize = r::kDefaultMaxMessage + 1024;
    host_->maximumWaitingData = 8 * r::kDefaultMaxMessage;
  }
  ENetAddress address{};
  address.host = addressHost_;
  address.port = settings_.port;
  peer_ = enet_host_connect(host_, &address, r::kChannelCount, r::kConnectData);
  if (!peer_) return false;
  // Zero keeps ENet's default retry limit. With the minimum and maximum equal, the connection is
  // dropped once a reliable packet has gone unacknowledged for timeoutMs.
  enet_peer_timeout(peer_, 0, settings_.timeoutMs, settings_.timeoutMs);
  gameVersion_ = gameVersion;
  state_ = State::Connecting;
  enet_host_flush(host_);
  return true;
}

// enet_peer_disconnect_now raises no event on this side, so the disconnected event is queued by
// hand. It runs in the next RunLocal rather than inside the caller's own call.
void EnetMultiplayer::Disconnect() {
  if (state_ == State::Offline) return;
  if (peer_) enet_peer_disconnect_now(peer_, 0);
  peer_ = nullptr;
  EndSession(true);
  state_ = State::Offline;
  Local l;
  l.disconnected = true;
  local_.push_back(std::move(l));
}

// Relies on the order in which the State values are declared: those from Lobby onward count as
// connected.
bool EnetMultiplayer::IsConnected() const { return state_ >= State::Lobby; }
bool EnetMultiplayer::IsInLobby() const { return state_ == State::Lobby || state_ == State::Joining; }
bool EnetMultiplayer::IsInRoom() const { return state_ == State::InRoom; }
bool EnetMultiplayer::IsMasterClient() const { return state_ == State::InRoom && room_.self == room_.master; }
std::string EnetMultiplayer::RoomName() const { return state_ == State::InRoom ? room_.name : std::string(); }
int EnetMultiplayer::RoomPlayerCount() const {
  return state_ == State::InRoom ? static_cast<int>(room_.players.size()) : 0;
}
int EnetMultiplayer::Ping() const {
  return peer_ && state_ >= State::Greeting ? static_cast<int>(peer_->roundTripTime) : -1;
}

// Sends whatever out_ holds. ENet owns the packet once the send succeeds; after a failed send it
// is still ours and must be destroyed here.
bool EnetMultiplayer::SendReliable() {
  if (!peer_) return false;
  ENetPacket* p = enet_packet_create(out_.data(), out_.size(), ENET_PACKET_FLAG_RELIABLE);
  if (!p) return false;
  if (enet_peer_send(peer_, r::kReliableChannel, p) < 0) {
    enet_packet_destroy(p);
    return false;
  }
  return true;
}

// An empty name is allowed and skips both the name check and the search of the room list.
bool EnetMultiplayer::CreateRoom(const std::string& name, int maxPlayers) {
  if (state_ != State::Lobby || maxPlayers < 1 || maxPlayers > r::kMaxPlayersPerRoom) return false;
  if (!name.empty() && !r::IsCleanName(name, r::kMaxNameBytes)) return false;
  // A name the lobby already lists is refused at once; a race with another creator ends in
  // createRoomFailed.
  for (const RoomInfo& room : rooms_)
    if (!name.empty() && room.name == name) return false;
  r::Writer(out_).Kind(r::Kind::CreateRoom).Text(name).U8(static_cast<uint8_t>(maxPlayers));
  return Request(State::Joining);
}

// The state moves only when the message was queued. Leaving Lobby at once also blocks a second
// create or join until the service has answered.
bool EnetMultiplayer::Request(State next) {
  if (!SendReliable()) return false;
  state_ = next;
  return true;
}

bool EnetMultiplayer::JoinRoom(const std::string& name) {
  if (state_ != State::Lobby || !r::IsCleanName(name, r::kMaxNameBytes)) return false;
  // A room known to be full is refused here. A name missing from the list is still sent, since the
  // list may be out of date and the service decides.
  for (const RoomInfo& room : rooms_)
    if (room.name == name && room.playerCount >= room.maxPlayers) return false;
  r::Writer(out_).Kind(r::Kind::JoinRoom).Text(name);
  return Request(State::Joining);
}

bool EnetMultiplayer::JoinRandomRoom() {
  if (state_ != State::Lobby) return false;
  r::Writer(out_).Kind(r::Kind::JoinRandom);
  return Request(State::Joining);
}

// The room is kept until the service answers with Left, but calls, objects and streams stop at
// once because they require InRoom.
bool EnetMultiplayer::LeaveRoom() {
  if (state_ != State::InRoom) return false;
  r::Writer(out_).Kind(r::Kind::LeaveRoom);
  return Request(State::Leaving);
}

void EnetMultiplayer::CloseRoom() {
  if (state_ != State::InRoom) return;
  r::Writer(out_).Kind(r::Kind::CloseRoom);
  SendReliable();
}

// Makes the object here first and then tells the others, so the caller has it without waiting for
// an answer.
vg::Object* EnetMultiplayer::Instantiate(const std::string& templateName) {
  vg::World* world = vg::World::CurrentOrNull();
  if (state_ != State::InRoom || !world || !r::IsCleanName(templateName, r::kMaxNameBytes) ||
      !vg::Templates::Has(templateName) || nextInstance_ >= r::kViewsPerActor)
    return nullptr;
  // Each actor owns a block of kViewsPerActor ids: the first object of actor 2 gets 2 *
  // kViewsPerActor + 1. The limit on nextInstance_ above keeps an id from running into the next
  // actor's block.
  const uint32_t viewId = room_.self * r::kViewsPerActor + nextInstance_;
  vg::Object* obj = world->Instantiate(templateName);
  if (!obj) return nullptr;
  // Counted only after the object exists, so a failed creation uses up no id.
  ++nextInstance_;
  Track(*obj, viewId, room_.self, true);
  r::Writer(out_).Kind(r::Kind::Instantiate).U32(0).U32(viewId).Text(templateName);
  SendReliable();
  return obj;
}

// An empty handler removes the registration. Handlers are held by shared pointer so that Dispatch
// can keep one alive while it runs.
void EnetMultiplayer::RegisterRpc(int viewId, const std::string& name, RpcHandler handler) {
  if (viewId <= 0) return;
  if (handler)
    handlers_[static_cast<uint32_t>(viewId)][name] = std::make_shared<RpcHandler>(std::move(handler));
  else if (auto it = handlers_.find(static_cast<uint32_t>(viewId)); it != handlers_.end())
    it->second.erase(name);
}

void EnetMultiplayer::UnregisterView(int viewId) {
  handlers_.erase(static_cast<uint32_t>(viewId));
  observers_.erase(static_cast<uint32_t>(viewId));
}

void EnetMultiplayer::Observe(int viewId, std::function<void(ObservedStream&)> onStream) {
  const auto id = static_cast<uint32_t>(viewId);
  // A networked object's view counts only while its object is part of this room.
  if (viewId <= 0 || (id >= r::kViewsPerActor && !views_.count(id))) return;
  if (onStream)
    observers_[id] = std::make_shared<std::function<void(ObservedStream&)>>(std::move(onStream));
  else
    observers_.erase(id);
}

// The target decides between two routes. All goes to the service and to this client, Others to the
// service alone, and MasterClient to one of the two: this client if it is the master, else the
// service.
void EnetMultiplayer::Rpc(int viewId, const std::string& name, RpcTarget target, const RpcArgs& args) {
  if (state_ != State::InRoom || viewId <= 0) return;
  if (!r::IsCleanName(name, r::kMaxNameBytes)) return Warn("remote call with an unusable name not sent");
  const r::Target wire = target == RpcTarget::All ? r::Target::All
                         : target == RpcTarget::Others ? r::Target::Others
                                                       : r::Target::Master;
  const bool toSelf = target == RpcTarget::All || (target == RpcTarget::MasterClient && IsMasterClient());
  const bool toService = target != RpcTarget::MasterClient || !IsMasterClient();
  if (toService) {
    r::Writer w(out_);
    w.Kind(r::Kind::Rpc).U32(0).U8(static_cast<uint8_t>(wire)).U32(static_cast<uint32_t>(viewId)).Text(name);
    // Returning here also skips the local copy, so a call to All that is too large runs nowhere
    // instead of on the sender alone.
    if (!WriteValues(w, args) || out_.size() > r::kDefaultMaxMessage)
      return Warn("remote call '" + name + "' too large, not sent");
    SendReliable();
  }
  // Queued with its own copy of the arguments, so the handler runs from Pump and not in the middle
  // of the caller's code.
  if (toSelf) {
    Local l;
    l.viewId = static_cast<uint32_t>(viewId);
    l.name = name;
    l.args = args;
    local_.push_back(std::move(l));
  }
}

// The zero timeout makes ENet return at once when nothing has arrived. Local calls run before the
// first event and after each one, so what a handler queues is run before the next message is
// handled.
void EnetMultiplayer::Pump() {
  RunLocal();
  ENetEvent ev;
  while (host_ && enet_host_service(host_, &ev, 0) > 0) {
    Handle(ev);
    RunLocal();
  }
  SendStreams();
  if (host_) enet_host_flush(host_);
}

void EnetMultiplayer::RunLocal() {
  while (!local_.empty()) {
    // Taken off the queue before it runs, because the handler may queue further calls; those run
    // in this same loop.
    Local l = std::move(local_.front());
    local_.pop_front();
    if (l.disconnected) {
      if (events.disconnected) events.disconnected();
    } else {
      Dispatch(l.viewId, l.name, l.args);
    }
  }
}

void EnetMultiplayer::Handle(ENetEvent& ev) {
  if (ev.peer != peer_) {  // a connection given up on before
    // A received packet is ours to free even when its connection no longer matters.
    if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    return;
  }
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
      state_ = State::Greeting;
      {
        // An unusable nickname goes out as empty text instead of stopping the connection.
        const std::string& nick = r::IsCleanName(playerName, r::kMaxNicknameBytes, true) ? playerName : std::string();
        r::Writer(out_).Kind(r::Kind::Hello).U16(r::kProtocolVersion).Text(gameVersion_).Text(nick);
      }
      SendReliable();
      return;
    case ENET_EVENT_TYPE_RECEIVE:
      // The message is parsed in place and the packet freed right after, so nothing reached from
      // here may keep a pointer or string view into it.
      OnMessage(ev.packet->data, ev.packet->dataLength, ev.channelID);
      enet_packet_destroy(ev.packet);
      return;
    // Comes when the service closes the connection, when it times out and when an attempt to
    // connect fails. The state is Offline before the event runs, so its handler can call Connect
    // again.
    case ENET_EVENT_TYPE_DISCONNECT: {
      const auto why = static_cast<r::DropReason>(ev.data);
      if (why != r::DropReason::None) Warn(std::string("the room service closed the connection: ") + r::DropReasonText(why));
      peer_ = nullptr;
      EndSession(true);
      state_ = State::Offline;
      if (events.disconnected) events.disconnected();
      return;
    }
    case ENET_EVENT_TYPE_NONE:
      return;
  }
}

// A case that returns has dealt with its message, while one that breaks falls through to the
// warning at the end. Messages are checked to their last byte before they change any state.
void EnetMultiplayer::OnMessage(const uint8_t* data, size_t size, uint8_t channel) {
  if (size == 0) return;
  const auto kind = static_cast<r::Kind>(data[0]);
  if (channel == r::kStreamChannel) {
    if (kind == r::Kind::Stream) OnStream(data, size);
    return;
  }
  r::Reader in(data + 1, size - 1);
  switch (kind) {
    case r::Kind::Welcome:
      // The number is not used, but it must be read for the AtEnd check to hold.
      in.U16();
      if (state_ != State::Greeting || !in.AtEnd()) break;
      state_ = State::Lobby;
      if (events.connected) events.connected();
      // The connected handler may already have asked for a room or disconnected, so the lobby is
      // announced only if we are still in it.
      if (state_ == State::Lobby && events.joinedLobby) events.joinedLobby();
      return;
    case r::Kind::RoomList: {
      uint16_t n = in.U16();
      // Built aside so that a broken message leaves the old list standing. If more entries are
      // sent than the limit allows, the rest stays unread, AtEnd fails and the whole list is
      // dropped.
      std::vector<RoomInfo> list;
      for (uint16_t i = 0; i < n && in.ok() && i < r::kMaxRoomListEntries; ++i) {
        RoomInfo info;
        info.name = std::string(in.Text(r::kMaxNameBytes));
        info.playerCount = in.U8();
        info.maxPlayers = in.U8();
        list.push_back(std::move(info));
      }
      if (!in.AtEnd()) break;
      rooms_ = std::move(list);
      return;
    }
    case r::Kind::Joined: return OnJoined(data, size);
    case r::Kind::RequestFailed: {
      const auto request = static_cast<r::Kind>(in.U8());
      const auto why = static_cast<r::Failure>(in.U8());
      if (!in.AtEnd() || state_ != State::Joining) break;
      // Back in the lobby before the event, so the handler can try another room straight away.
      state_ = State::Lobby;
      if (request == r::Kind::JoinRandom) {
        if (events.randomJoinFailed) events.randomJoinFailed();
      } else if (request == r::Kind::CreateRoom) {
        if (events.createRoomFailed) events.createRoomFailed(r::FailureText(why));
      } else if (events.joinRoomFailed) {
        events.joinRoomFailed(r::FailureText(why));
      }
      return;
    }
    case r::Kind::Left:
      // Also accepted in InRoom, when this client has not asked to leave.
      if (!in.AtEnd() || (state_ != State::Leaving && state_ != State::InRoom)) break;
      EndSession(false);
      state_ = State::Lobby;
      if (events.leftRoom) events.leftRoom();
      if (state_ == State::Lobby && events.joinedLobby) events.joinedLobby();
      return;
    case r::Kind::PlayerJoined: {
      uint32_t actor = in.U32();
      std::string_view name = in.Text(r::kMaxNicknameBytes);
      if (!in.AtEnd() || state_ != State::InRoom) break;
      room_.players.push_back({actor, std::string(name)});
      return;
    }
    case r::Kind::PlayerLeft: {
      uint32_t actor = in.U32();
      uint32_t master = in.U32();
      if (!in.AtEnd() || state_ != State::InRoom) break;
      auto it = std::find_if(room_.players.begin(), room_.players.end(), [&](const Player& p) { return p.actor == actor; });
      if (it == room_.players.end()) break;
      std::string name = std::move(it->name);
      room_.players.erase(it);
      // The message names the master that holds after the departure, so it is stored whether or
      // not it changed.
      room_.master = master;
      // The player's views are released before the event, but their objects stay in the world.
      DetachWhere(false, actor);
      if (events.otherPlayerLeft) events.otherPlayerLeft(name);
      return;
    }
    case r::Kind::Instantiate: return OnInstantiate(data, size);
    case r::Kind::Rpc: return OnRpc(data, size);
    default: break;
  }
  // Late news of a room already left is normal; anything else means a broken message.
  if (state_ == State::InRoom || state_ == State::Greeting) Warn("ignored a malformed message from the room service");
}

// The room is read into a local first, so a malformed message leaves the current one untouched.
// Actor 0 is refused because ids below kViewsPerActor are treated as views without an owning
// actor.
void EnetMultiplayer::OnJoined(const uint8_t* data, size_t size) {
  r::Reader in(data + 1, size - 1);
  const bool created = in.U8() != 0;
  Room room;
  room.name = std::string(in.Text(r::kMaxNameBytes));
  room.maxPlayers = in.U8();
  room.self = in.U32();
  room.master = in.U32();
  uint8_t n = in.U8();
  for (uint8_t i = 0; i < n && in.ok() && i < r::kMaxPlayersPerRoom; ++i) {
    uint32_t actor = in.U32();
    room.players.push_back({actor, std::string(in.Text(r::kMaxNicknameBytes))});
  }
  if (!in.AtEnd() || state_ != State::Joining || room.self == 0) return Warn("ignored a malformed room entry");
  room_ = std::move(room);
  // Starts again with each room, as the ids are unique only within one.
  nextInstance_ = 1;
  state_ = State::InRoom;
  if (created && events.createdRoom) events.createdRoom();
  // The createdRoom handler may have left already, so the state is looked at again.
  if (state_ == State::InRoom && events.joinedRoom) events.joinedRoom();
}

// An object is made only for another player who is in the room, with a view id from that player's
// own block that is not yet in use. Without these checks a message could replace one of our own
// views.
void EnetMultiplayer::OnInstantiate(const uint8_t* data, size_t size) {
  r::InstantiateHead head;
  if (!r::ParseInstantiate(data, size, head) || state_ != State::InRoom) return;
  const bool known = std::any_of(room_.players.begin(), room_.players.end(),
                                 [&](const Player& p) { return p.actor == head.actor && p.actor != room_.self; });
  if (!known || !r::ViewOfActor(head.viewId, head.actor) || views_.count(head.viewId)) return;
  const std::string name(head.templateName);
  vg::World* world = vg::World::CurrentOrNull();
  if (!world || !vg::Templates::Has(name)) return Warn("the peer made an object of an unknown template '" + name + "'");
  vg::Object* obj = world->Instantiate(name);
  if (!obj) return;
  obj->name = name + "(Clone)";
  Track(*obj, head.viewId, head.actor, false);
}

void EnetMultiplayer::Track(vg::Object& obj, uint32_t viewId, uint32_t owner, bool mine) {
  // The message that announces an object carries no position, so both sides start it from the same
  // reset pose.
  obj.transform.localPosition = {};
  obj.transform.localRotation = {};
  auto* view = obj.GetComponent<NetworkView>();
  if (!view) view = obj.AddComponent<NetworkView>();
  view->viewId = static_cast<int>(viewId);
  view->creationId = static_cast<int>(viewId);
  view->isMine = mine;
  view->ownerActor = static_cast<int>(owner);
  // Forget drops the id when the object is destroyed. The callback holds this, which is why
  // DetachWhere and the destructor clear it.
  view->onDestroyed = [this, viewId] { Forget(viewId); };
  views_[viewId] = View{view, owner, mine};
}

void EnetMultiplayer::OnRpc(const uint8_t* data, size_t size) {
  r::RpcHead head;
  if (!r::ParseRpc(data, size, head) || state_ != State::InRoom) return;
  // args_ is reused for the next remote call, so a handler must copy whatever it wants to keep.
  ReadValues(data, size, head.argsOffset, head.argCount, args_);
  Dispatch(head.viewId, head.name, args_);
}

// Calls for an unknown view or name are dropped silently, for instance when the view was
// unregistered while the call was on its way.
void EnetMultiplayer::Dispatch(uint32_t viewId, std::string_view name, const RpcArgs& args) {
  auto view = handlers_.find(viewId);
  if (view == handlers_.end()) return;
  auto it = view->second.find(name);
  if (it == view->second.end()) return;
  std::shared_ptr<RpcHandler> handler = it->second;  // it may unregister itself while running
  (*handler)(args);
}

void EnetMultiplayer::OnStream(const uint8_t* data, size_t size) {
  r::StreamHead head;
  if (!r::ParseStream(data, size, head) || state_ != State::InRoom) return;
  auto v = views_.find(head.viewId);
  // Each view has one writer. Ids below kViewsPerActor are written by the master and read by the
  // rest; the others are written by their owner and read elsewhere. Data from a different sender
  // is ignored.
  const bool copy = head.viewId < r::kViewsPerActor ? head.actor == room_.master && room_.self != room_.master
                                                    : v != views_.end() && !v->second.mine && v->second.owner == head.actor;
  auto o = observers_.find(head.viewId);
  if (!copy || o == observers_.end()) return;
  stream_.Reset();
  stream_.isWriting = false;
  ReadValues(data, size, head.valuesOffset, head.valueCount, stream_.values());
  // The copy keeps the observer alive if it removes itself while running.
  auto observer = o->second;
  (*observer)(stream_);
}

void EnetMultiplayer::SendStreams() {
  if (state_ != State::InRoom || observers_.empty()) return;
  const uint64_t now = NowMs();
  if (now < nextSendMs_) return;
  const uint64_t period = 1000 / static_cast<uint64_t>(settings_.sendRate);
  // At a rate of 20 the period is 50 ms: due at 1000 and sent at 1016, the next send is due at
  // 1050, so small delays do not add up. After a stall until 1200 it is due at 1250, and the
  // missed sends are not made up.
  nextSendMs_ = nextSendMs_ + period > now ? nextSendMs_ + period : now + period;
  // An observer may register or drop views while it writes: pick the writers first.
  writers_.clear();
  for (auto& [viewId, observer] : observers_) {
    auto v = views_.find(viewId);
    if (viewId < r::kViewsPerActor ? IsMasterClient() : v != views_.end() && v->second.mine) writers_.push_back(viewId);
  }
  for (uint32_t viewId : writers_) {
    auto o = observers_.find(viewId);
    // An earlier writer in this round may have removed this one.
    if (o == observers_.end()) continue;
    stream_.Reset();
    stream_.isWriting = true;
    auto keep = o->second;
    (*keep)(stream_);
    // An observer that wrote nothing costs no packet, and it may have left the room or
    // disconnected while it ran.
    if (stream_.values().empty() || state_ != State::InRoom || !peer_) continue;
    r::Writer w(out_);
    w.Kind(r::Kind::Stream).U32(0).U32(viewId);
    if (!WriteValues(w, stream_.values()) || out_.size() > r::kDefaultMaxMessage) {
      Warn("stream write too large, not sent");
      continue;
    }
    // Large writes may be split without becoming reliable. A lost one is not sent again, as the
    // next round brings newer values.
    ENetPacket* p = enet_packet_create(out_.data(), out_.size(), ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    if (p && enet_peer_send(peer_, r::kStreamChannel, p) < 0) enet_packet_destroy(p);
  }
}

// Runs when a tracked object is destroyed. It clears this client's tables only; the other players
// are not told.
void EnetMultiplayer::Forget(uint32_t viewId) {
  views_.erase(viewId);
  UnregisterView(static_cast<int>(viewId));
}

// Releases the views of one owner, or of everyone, without destroying their objects. The callback
// is cleared first: an object destroyed later would otherwise call Forget on an id that may by
// then belong to a view of the next room. Handlers of views not tracked in views_ stay registered.
void EnetMultiplayer::DetachWhere(bool all, uint32_t owner) {
  for (auto it = views_.begin(); it != views_.end();) {
    if (all || it->second.owner == owner) {
      it->second.view->onDestroyed = nullptr;
      handlers_.erase(it->first);
      observers_.erase(it->first);
      it = views_.erase(it);
    } else {
      ++it;
    }
  }
}

// The room list survives leaving a room, since the lobby still uses it, and is cleared when the
// connection ends.
void EnetMultiplayer::EndSession(bool offline) {
  DetachWhere(true, 0);
  room_ = Room{};
  if (offline) rooms_.clear();
}

// Splits at the last colon: "lan:5055" gives host "lan" and port 5055. "lan:", ":5055", "lan:50x"
// and "lan:70000" are refused, and *out is written only on success.
bool ParseRoomsAddress(const std::string& hostPort, EnetMultiplayer::Settings* out) {
  size_t colon = hostPort.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  unsigned port = 0;
  const char* b = hostPort.data() + colon + 1;
  const char* e = hostPort.data() + hostPort.size();
  auto [p, ec] = std::from_chars(b, e, port);
  if (b == e || ec != std::errc() || p != e || port == 0 || port > 65535) return false;
  out->host = hostPort.substr(0, colon);
  out->port = static_cast<uint16_t>(port);
  return true;
}

// A given option wins; otherwise the local machine is used, with the port from the environment if
// it is set and not empty, else 5055. The text is not checked here; ParseRoomsAddress does that.
std::string RoomsAddress(const std::string& option) {
  if (!option.empty()) return option;
  const char* port = std::getenv("VELGRIM_ROOMS_PORT");
  return std::string("127.0.0.1:") + (port && *port ? port : "5055");
}

}  // namespace velgrim
