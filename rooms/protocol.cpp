/*
 * Turns wire messages into fields and back. Once a read fails, Reader stays failed and gives zeros
 * or empty text, so a parser can read a whole head and test ok() or AtEnd() once. Writer appends
 * in the same little-endian layout. The three Parse functions check the kind byte, the head, the
 * names and the values up to the last byte, and hand back views and offsets into the caller's
 * buffer, which must outlive them.
 */
#include "rooms/protocol.h"

namespace velgrim::rooms {

const char* FailureText(Failure f) {
  switch (f) {
    case Failure::NameTaken: return "a room of that name exists";
    case Failure::NoSuchRoom: return "no room of that name";
    case Failure::RoomFull: return "the room is full";
    case Failure::RoomClosed: return "the room is closed";
    case Failure::TooManyRooms: return "the service holds as many rooms as it may";
    case Failure::AddressRoomLimit: return "too many rooms from this address";
    case Failure::BadName: return "not a usable room name";
    case Failure::BadMaxPlayers: return "a room holds 1 or 2 players";
    case Failure::NotInLobby: return "not in the lobby";
    case Failure::Draining: return "the service is shutting down";
    case Failure::NoOpenRoom: return "no open room";
  }
  return "unknown failure";
}

const char* DropReasonText(DropReason r) {
  switch (r) {
    case DropReason::None: return "closed";
    case DropReason::BadProtocol: return "wrong protocol version";
    case DropReason::Malformed: return "malformed message";
    case DropReason::TooLarge: return "message too large";
    case DropReason::TooManyMessages: return "too many messages";
    case DropReason::Draining: return "service shutting down";
    case DropReason::NoHello: return "no greeting in time";
    case DropReason::Limit: return "too many networked objects";
  }
  return "unknown reason";
}

uint8_t Reader::U8() {
  // The comma expression marks the reader as failed and yields 0; p_ stays where it was.
  if (!ok_ || end_ - p_ < 1) return ok_ = false, 0;
  return *p_++;
}

uint16_t Reader::U16() {
  if (!ok_ || end_ - p_ < 2) return ok_ = false, 0;
  uint16_t v = static_cast<uint16_t>(p_[0] | (p_[1] << 8));
  p_ += 2;
  return v;
}

uint32_t Reader::U32() {
  if (!ok_ || end_ - p_ < 4) return ok_ = false, 0;
  uint32_t v = static_cast<uint32_t>(p_[0]) | static_cast<uint32_t>(p_[1]) << 8 | static_cast<uint32_t>(p_[2]) << 16 |
               static_cast<uint32_t>(p_[3]) << 24;
  p_ += 4;
  return v;
}

std::string_view Reader::Text(size_t maxBytes) {
  size_t n = U8();
  // The length is compared with what is left before p_ moves, so a length byte of 200 with 10
  // bytes left fails and nothing is read past the end.
  if (!ok_ || n > maxBytes || static_cast<size_t>(end_ - p_) < n) return ok_ = false, std::string_view();
  std::string_view s(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return s;
}

bool Reader::Value(ValueType& type, std::string_view& bytes) {
  uint8_t t = U8();
  uint32_t n = U32();
  if (!ok_ || (t != static_cast<uint8_t>(ValueType::Text) && t != static_cast<uint8_t>(ValueType::Bytes)) ||
      static_cast<size_t>(end_ - p_) < n)
    return ok_ = false;
  type = static_cast<ValueType>(t);
  bytes = std::string_view(reinterpret_cast<const char*>(p_), n);
  p_ += n;
  return true;
}

Writer& Writer::U8(uint8_t v) {
  out_.push_back(v);
  return *this;
}

Writer& Writer::U16(uint16_t v) {
  out_.push_back(static_cast<uint8_t>(v));
  out_.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}

Writer& Writer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

Writer& Writer::Text(std::string_view s) {
  // The length must fit in one byte, so a longer text is cut at 255 bytes, possibly inside a UTF-8
  // character.
  size_t n = s.size() > 255 ? 255 : s.size();
  U8(static_cast<uint8_t>(n));
  out_.insert(out_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
  return *this;
}

Writer& Writer::Value(ValueType type, const void* data, size_t size) {
  U8(static_cast<uint8_t>(type));
  U32(static_cast<uint32_t>(size));
  const auto* p = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), p, p + size);
  return *this;
}

bool IsCleanName(std::string_view s, size_t maxBytes, bool emptyOk) {
  if (s.size() > maxBytes || (s.empty() && !emptyOk)) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned c = *p;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) return false;
      ++p;
      continue;
    }
    // Multi-byte sequences: shortest form only, no surrogates, nothing above U+10FFFF.
    int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 ? 1 : -1;
    // extra is the number of bytes after the lead byte, and the last test makes sure they lie
    // before the end. Lead bytes 0x80 to 0xc1 gave -1.
    if (extra < 0 || c > 0xf4 || end - p <= extra) return false;
    // Keeps the payload bits of the lead byte: C3 A9 has extra 1 and mask 0x1f, so cp starts as 3
    // and ends as 3 << 6 | 0x29 = 0xe9.
    uint32_t cp = c & (0x3f >> extra);
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      cp = cp << 6 | (p[i] & 0x3f);
    }
    // Catches long forms that the lead byte alone lets through: E0 80 80 decodes to 0, below
    // 0x800.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) || (extra == 3 && (cp < 0x10000 || cp > 0x10ffff)))
      return false;
    if (cp >= 0x80 && cp < 0xa0) return false;  // C1 controls
    p += extra + 1;
  }
  return true;
}

namespace {

// Values after a head: count of them, each within the message, nothing left over.
bool ValuesFit(Reader& r, uint8_t count) {
  if (count > kMaxValues) return false;
  ValueType type;
  std::string_view bytes;
  for (uint8_t i = 0; i < count; ++i)
    if (!r.Value(type, bytes)) return false;
  return r.AtEnd();
}

}  // namespace

bool ParseRpc(const uint8_t* data, size_t size, RpcHead& out) {
  Reader r(data, size);
  if (r.U8() != static_cast<uint8_t>(Kind::Rpc)) return false;
  out.actor = r.U32();
  uint8_t target = r.U8();
  out.viewId = r.U32();
  out.name = r.Text(kMaxNameBytes);
  out.argCount = r.U8();
  // target stays a raw byte until this range test, so out.target is not given a value outside the
  // enum. On false, other fields of out may already be filled.
  if (!r.ok() || target > static_cast<uint8_t>(Target::Master) || !IsCleanName(out.name, kMaxNameBytes)) return false;
  out.target = static_cast<Target>(target);
  // Counted from the kind byte: with the name "Go" the head takes 1 + 4 + 1 + 4 + 1 + 2 + 1 = 14
  // bytes.
  out.argsOffset = r.offset(data);
  return ValuesFit(r, out.argCount);
}

bool ParseStream(const uint8_t* data, size_t size, StreamHead& out) {
  Reader r(data, size);
  if (r.U8() != static_cast<uint8_t>(Kind::Stream)) return false;
  out.actor = r.U32();
  out.viewId = r.U32();
  out.valueCount = r.U8();
  // An empty stream write is refused, while a call may come without arguments.
  if (!r.ok() || out.valueCount == 0) return false;
  out.valuesOffset = r.offset(data);
  return ValuesFit(r, out.valueCount);
}

bool ParseInstantiate(const uint8_t* data, size_t size, InstantiateHead& out) {
  Reader r(data, size);
  if (r.U8() != static_cast<uint8_t>(Kind::Instantiate)) return false;
  out.actor = r.U32();
  out.viewId = r.U32();
  out.templateName = r.Text(kMaxNameBytes);
  // AtEnd is false after a failed read too, so no separate ok() test is needed.
  return r.AtEnd() && IsCleanName(out.templateName, kMaxNameBytes);
}

}  // namespace velgrim::rooms
