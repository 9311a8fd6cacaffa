// The wire format's readers: every bound holds and a cut or padded message never parses.
#include <gtest/gtest.h>

#include "rooms_fixture.h"

namespace velgrim::rooms::test {
namespace {

TEST(RoomsProtocol, ReaderStopsAtTheEndAndAtEveryBound) {
  Bytes b = Msg([](Writer& w) { w.U8(7).U16(0x1234).U32(0xdeadbeef).Text("abc").Value(ValueType::Bytes, "xy", 2); });
  Reader r(b.data(), b.size());
  EXPECT_EQ(r.U8(), 7);
  EXPECT_EQ(r.U16(), 0x1234);
  EXPECT_EQ(r.U32(), 0xdeadbeefu);
  EXPECT_EQ(r.Text(3), "abc");
  ValueType t;
  std::string_view v;
  EXPECT_TRUE(r.Value(t, v));
  EXPECT_EQ(t, ValueType::Bytes);
  EXPECT_EQ(v, "xy");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(r.U8(), 0);  // past the end: zero and failed from here on
  EXPECT_FALSE(r.ok());

  // The first seven bytes are the U8, U16 and U32 (1 + 2 + 4), so this reader starts right at the
  // text.
  Reader longText(b.data() + 7, b.size() - 7);
  EXPECT_EQ(longText.Text(2), "");  // "abc" is above a bound of 2
  EXPECT_FALSE(longText.ok());

  // A value claiming more bytes than the message has, or of an unknown type.
  for (Bytes bad : {Bytes{2, 9, 0, 0, 0, 'a'}, Bytes{3, 1, 0, 0, 0, 'a'}, Bytes{1, 0xff, 0xff, 0xff, 0xff}}) {
    // The last length has all its bits set: a bound check that added it to a 32-bit position would
    // wrap round and let it pass.
    Reader rv(bad.data(), bad.size());
    EXPECT_FALSE(rv.Value(t, v));
  }
}

TEST(RoomsProtocol, CleanNames) {
  struct Case {
    std::string s;
    bool ok;
  };
  // The explicit length of 5 keeps what follows the zero byte; a plain literal would end at "nul"
  // and test a clean name instead.
  const Case cases[] = {
      {"Room1", true},
      {"Zimmer für zwei", true},
      {"レース", true},
      {"😀", true},
      {"", false},
      {"tab\there", false},
      {"new\nline", false},
      {std::string("nul\0x", 5), false},
      {"del\x7f", false},
      {"\xc2\x85", false},               // C1 control (NEL)
      {"\xc0\xaf", false},               // overlong
      {"\xed\xa0\x80", false},           // surrogate
      {"\xf4\x90\x80\x80", false},       // above U+10FFFF
      {"\xe3\x83", false},               // cut short
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
  };
  // With a bound of 64, the rows of 64 and 65 letters lie on either side of the limit.
  for (const auto& c : cases) EXPECT_EQ(IsCleanName(c.s, 64), c.ok) << c.s;
  EXPECT_TRUE(IsCleanName("", 64, true));
}

TEST(RoomsProtocol, RelayedMessagesParseOnlyWhenWhole) {
  // The separator inside the first argument and the empty second one must still count as two.
  const Bytes rpc = Rpc(Target::Master, 1001, "SendJoinRoom", {"A;B", ""});
  RpcHead h;
  ASSERT_TRUE(ParseRpc(rpc.data(), rpc.size(), h));
  EXPECT_EQ(h.target, Target::Master);
  EXPECT_EQ(h.viewId, 1001u);
  EXPECT_EQ(h.name, "SendJoinRoom");
  EXPECT_EQ(h.argCount, 2);

  const Bytes stream = Stream(2001, Bytes(2000, 0x5a));
  const Bytes inst = Instantiate(1001, "PreSyncServer");
  StreamHead sh;
  InstantiateHead ih;
  // Tries all three parsers, so a damaged message may not pass as another kind either. A
  // successful parse overwrites the shared heads, which is why h is checked before this runs.
  auto all = [&](const Bytes& b) {
    return ParseRpc(b.data(), b.size(), h) || ParseStream(b.data(), b.size(), sh) || ParseInstantiate(b.data(), b.size(), ih);
  };
  for (const Bytes* whole : {&rpc, &stream, &inst}) {
    EXPECT_TRUE(all(*whole));
    // Messages up to 100 bytes are cut at each length, longer ones at 0, 97, 194 and so on. Cut 0
    // hands the parsers an empty message.
    for (size_t cut = 0; cut < whole->size(); cut += whole->size() > 100 ? 97 : 1)
      EXPECT_FALSE(all(Bytes(whole->begin(), whole->begin() + static_cast<long>(cut)))) << "cut at " << cut;
    Bytes padded = *whole;
    padded.push_back(0);
    EXPECT_FALSE(all(padded));
  }

  const Bytes cases[] = {
      Rpc(static_cast<Target>(3), 1, "x", {}),   // no such target
      Rpc(Target::All, 1, "", {}),               // no name
      Rpc(Target::All, 1, "bad\nname", {}),
      Rpc(Target::All, 1, "x", std::vector<std::string>(kMaxValues + 1, "a")),
      Msg([](Writer& w) { w.Kind(Kind::Stream).U32(0).U32(1001).U8(0); }),  // a stream write of nothing
      Instantiate(1001, ""),
  };
  for (const Bytes& b : cases) EXPECT_FALSE(all(b));
}

TEST(RoomsProtocol, ViewNumbersBelongToTheirActor) {
  // A view number is the actor times 1000 plus an object number from 1 to 999: 2999 is object 999
  // of actor 2.
  EXPECT_TRUE(ViewOfActor(1001, 1));
  EXPECT_TRUE(ViewOfActor(2999, 2));
  EXPECT_FALSE(ViewOfActor(2000, 2));  // 000 is no object
  EXPECT_FALSE(ViewOfActor(1001, 2));
  // The arithmetic would fit (0 * 1000 + 1), but actor 0 owns no views.
  EXPECT_FALSE(ViewOfActor(1, 0));
  Bytes b = Rpc(Target::All, 1, "x", {}, 99);
  // Overwrites the claimed 99 inside the finished message. The four bytes of the new number all
  // differ, so a mixed-up byte order would show.
  StampActor(b.data(), 0x01020304);
  RpcHead h;
  ASSERT_TRUE(ParseRpc(b.data(), b.size(), h));
  EXPECT_EQ(h.actor, 0x01020304u);
}

}  // namespace
}  // namespace velgrim::rooms::test
