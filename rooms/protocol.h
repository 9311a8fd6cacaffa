#pragma once
// The room service's wire protocol, shared by velgrim-rooms and the game's client. Every
// message is one ENet packet: a kind byte, then little-endian fields. Texts are a length byte
// and that many bytes; values (remote-call arguments and stream values) are a type byte, a
// 32-bit length and the bytes. Every length is bounded; README.md documents the layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velgrim::rooms {

inline constexpr uint16_t kProtocolVersion = 1;
// Sent as the ENet connect data: "VGR" and the protocol version.
inline constexpr uint32_t kConnectData = 0x56475200u | kProtocolVersion;

inline constexpr uint8_t kReliableChannel = 0;  // lobby, room requests, objects, remote calls
inline constexpr uint8_t kStreamChannel = 1;    // observed streams: unreliable, sequenced
inline constexpr uint8_t kChannelCount = 2;

inline constexpr size_t kMaxNameBytes = 64;         // room, template and remote-call names
inline constexpr size_t kMaxNicknameBytes = 64;
inline constexpr size_t kMaxGameVersionBytes = 32;
inline constexpr size_t kMaxValues = 16;            // arguments of a call, values of a stream write
inline constexpr size_t kMaxRoomListEntries = 100;
inline constexpr int kMaxPlayersPerRoom = 2;
inline constexpr size_t kDefaultMaxMessage = 32 * 1024;
// A player's networked objects carry view numbers actor * kViewsPerActor + 1 ... + 999; numbers
// below kViewsPerActor are fixed ones set in the scene (the room manager's is 1).
inline constexpr uint32_t kViewsPerActor = 1000;
inline constexpr size_t kMaxInstancesPerRoom = 32;

enum class Kind : uint8_t {
  // client to service
  Hello = 0x01,
  CreateRoom = 0x02,
  JoinRoom = 0x03,
  JoinRandom = 0x04,
  LeaveRoom = 0x05,
  CloseRoom = 0x06,
  // both ways: the service stamps the sender's actor number and passes them on
  Instantiate = 0x07,
  Rpc = 0x08,
  Stream = 0x09,
  // service to client
  Welcome = 0x41,
  RoomList = 0x42,
  Joined = 0x43,
  RequestFailed = 0x44,
  Left = 0x45,
  PlayerJoined = 0x46,
  PlayerLeft = 0x47,
};

enum class Target : uint8_t { All = 0, Others = 1, Master = 2 };
enum class ValueType : uint8_t { Text = 1, Bytes = 2 };

// Why a room request failed (RequestFailed).
enum class Failure : uint8_t {
  NameTaken = 1,
  NoSuchRoom = 2,
  RoomFull = 3,
  RoomClosed = 4,
  TooManyRooms = 5,         // the service's --max-rooms
  AddressRoomLimit = 6,     // rooms made from one address
  BadName = 7,
  BadMaxPlayers = 8,
  NotInLobby = 9,           // already in a room or on the way into one
  Draining = 10,
  NoOpenRoom = 11,          // a random join found nothing
};
const char* FailureText(Failure f);

// The data of the ENet disconnect the service sends when it drops a peer.
enum class DropReason : uint32_t {
  None = 0,
  BadProtocol = 1,   // wrong connect data or protocol version
  Malformed = 2,
  TooLarge = 3,
  TooManyMessages = 4,
  Draining = 5,
  NoHello = 6,       // connected but never said who it is
  Limit = 7,         // too many networked objects in a room
};
const char* DropReasonText(DropReason r);

// Reads one message; any read past the end, or a length beyond its bound, makes ok() false.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  // A text of at most maxBytes, as a view into the message.
  std::string_view Text(size_t maxBytes);
  // A value: its type and bytes (a view), bounded by what is left of the message.
  bool Value(ValueType& type, std::string_view& bytes);
  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && p_ == end_; }
  size_t offset(const uint8_t* start) const { return static_cast<size_t>(p_ - start); }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

// Appends a message to a buffer the caller keeps (and reuses).
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) { out_.clear(); }
  Writer& U8(uint8_t v);
  Writer& U16(uint16_t v);
  Writer& U32(uint32_t v);
  Writer& Text(std::string_view s);  // the caller keeps s within its bound (at most 255 bytes)
  Writer& Value(ValueType type, const void* data, size_t size);
  Writer& Kind(rooms::Kind k) { return U8(static_cast<uint8_t>(k)); }

 private:
  std::vector<uint8_t>& out_;
};

// Valid UTF-8 of 1..maxBytes bytes (0..maxBytes when emptyOk) without control characters:
// what a room name, template name, call name or nickname may be.
bool IsCleanName(std::string_view s, size_t maxBytes, bool emptyOk = false);

// The fixed head of the three relayed kinds; the actor number sits at offset 1 in all three,
// so the service stamps it in place and passes the same bytes on.
inline constexpr size_t kActorOffset = 1;

struct RpcHead {
  uint32_t actor = 0;
  Target target = Target::All;
  uint32_t viewId = 0;
  std::string_view name;
  uint8_t argCount = 0;
  size_t argsOffset = 0;  // where the first argument starts
};
// Checks the whole message (every argument within bounds, nothing after the last).
bool ParseRpc(const uint8_t* data, size_t size, RpcHead& out);

struct StreamHead {
  uint32_t actor = 0;
  uint32_t viewId = 0;
  uint8_t valueCount = 0;
  size_t valuesOffset = 0;
};
bool ParseStream(const uint8_t* data, size_t size, StreamHead& out);

struct InstantiateHead {
  uint32_t actor = 0;
  uint32_t viewId = 0;
  std::string_view templateName;
};
bool ParseInstantiate(const uint8_t* data, size_t size, InstantiateHead& out);

// Whether a view number belongs to the networked objects of this actor.
inline bool ViewOfActor(uint32_t viewId, uint32_t actor) {
  return actor != 0 && viewId / kViewsPerActor == actor && viewId % kViewsPerActor != 0;
}

inline void StampActor(uint8_t* message, uint32_t actor) {
  for (int i = 0; i < 4; ++i) message[kActorOffset + i] = static_cast<uint8_t>(actor >> (8 * i));
}

}  // namespace velgrim::rooms
