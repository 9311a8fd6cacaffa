// A peer that breaks the protocol or the limits loses its connection, and only it: the room
// partner is told it left, every other room goes on. And the drain when the service stops.
#include <gtest/gtest.h>

#include "rooms_fixture.h"

namespace velgrim::rooms::test {
namespace {

// Another room whose calls must keep flowing whatever the misbehaving peer does.
void ExpectOthersServed(Net& net, RawClient& x, RawClient& y) {
  // Both clients have to be in the same room, since the call goes to the sender's room partners.
  x.Send(Rpc(Target::Others, 1, "StillThere", {"yes"}));
  auto m = net.Await(y, Kind::Rpc);
  ASSERT_TRUE(m) << "the service stopped serving the others";
  EXPECT_EQ(ReadRpc(*m).name, "StillThere");
}

TEST(Limits, ABrokenMessageDropsOnlyItsSender) {
  Net net;
  RawClient& x = net.Greeted();
  RawClient& y = net.Greeted();
  net.InRoom(x, Create("Bystanders"));
  net.InRoom(y, Join("Bystanders"));

  // One bad message, the channel it is sent on and the reason expected for the drop. The oversized
  // one is a single byte over the limit and starts with a valid kind, so it has to be refused for
  // its size and not as malformed.
  struct Case {
    const char* what;
    Bytes bytes;
    uint8_t channel;
    DropReason why;
  };
  // A valid call, reused below with its last byte cut off and, whole, on the wrong channel, so
  // that only the one defect can be the cause of the drop.
  const Bytes rpc = Rpc(Target::Others, 1, "Call", {"abc"});
  const Case cases[] = {
      {"empty", {}, kReliableChannel, DropReason::Malformed},
      {"unknown kind", {0x77, 1, 2}, kReliableChannel, DropReason::Malformed},
      {"a service message", {static_cast<uint8_t>(Kind::Welcome), 1, 0}, kReliableChannel, DropReason::Malformed},
      {"greeting twice", Hello(), kReliableChannel, DropReason::Malformed},
      {"trailing byte", [] { Bytes b = Join("Room"); b.push_back(0); return b; }(), kReliableChannel, DropReason::Malformed},
      {"cut call", Bytes(rpc.begin(), rpc.end() - 1), kReliableChannel, DropReason::Malformed},
      {"argument longer than the message",
       Msg([](Writer& w) { w.Kind(Kind::Rpc).U32(0).U8(1).U32(1).Text("x").U8(1).U8(1).U32(1u << 30); }), kReliableChannel,
       DropReason::Malformed},
      {"stream on the reliable channel", Stream(2001, Bytes(4, 1)), kReliableChannel, DropReason::Malformed},
      {"call on the stream channel", rpc, kStreamChannel, DropReason::Malformed},
      {"oversized", Bytes(kDefaultMaxMessage + 1, static_cast<uint8_t>(Kind::Rpc)), kReliableChannel, DropReason::TooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh pair in a room of its own, because the sender is gone afterwards.
    RawClient& bad = net.Greeted();
    RawClient& partner = net.Greeted();
    net.InRoom(bad, Create(c.what));
    net.InRoom(partner, Join(c.what));
    bad.Send(c.bytes, c.channel);
    ASSERT_TRUE(net.Until([&] { return bad.disconnected; }));
    EXPECT_EQ(bad.dropReason, c.why) << DropReasonText(bad.dropReason);
    auto left = net.Await(partner, Kind::PlayerLeft);
    ASSERT_TRUE(left);
    // The numbers start again in every new room, so the pair is the same for each case.
    EXPECT_EQ(ReadPlayerLeft(*left), std::make_pair(1u, 2u));
    EXPECT_FALSE(partner.disconnected);
    ExpectOthersServed(net, x, y);
  }
  // Ten cases, ten drops: neither the ten partners nor the two bystanders may be counted.
  EXPECT_EQ(net.service.stats().dropped, std::size(cases));
  EXPECT_TRUE(net.Logged("dropped: malformed message"));
  EXPECT_TRUE(net.Logged("dropped: message too large"));
}

TEST(Limits, WhoMayNotStayBeforeTheGreeting) {
  ServiceConfig config = TestConfig();
  // Short, so that the silent peer is dropped soon; the other cases have to fail for their own
  // reason and not by this timeout.
  config.core.helloTimeoutMs = 300;
  Net net(config);
  struct Case {
    const char* what;
    uint32_t connectData;
    // Empty means the peer sends nothing after connecting, so the first case is judged by its
    // connect data alone and the last one by its silence.
    std::optional<Bytes> first;
    DropReason why;
  };
  const Case cases[] = {
      {"another protocol at connect", kConnectData + 1, std::nullopt, DropReason::BadProtocol},
      {"another protocol in the greeting", kConnectData, Hello("", "v1.0", kProtocolVersion + 1), DropReason::BadProtocol},
      {"a request before the greeting", kConnectData, JoinRandom(), DropReason::Malformed},
      {"a greeting without a game version", kConnectData, Hello("", ""), DropReason::Malformed},
      {"a control character in the name", kConnectData, Hello("a\x01", "v1.0"), DropReason::Malformed},
      {"silence", kConnectData, std::nullopt, DropReason::NoHello},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient& peer = net.Connect(c.connectData);
    if (c.first) peer.Send(*c.first);
    ASSERT_TRUE(net.Until([&] { return peer.disconnected; }));
    EXPECT_EQ(peer.dropReason, c.why) << DropReasonText(peer.dropReason);
  }
}

TEST(Limits, TheMessageRate) {
  ServiceConfig config = TestConfig();
  config.core.messagesPerSecond = 20;  // bursts of 40
  Net net(config);
  RawClient& a = net.Greeted();
  RawClient& b = net.Greeted();
  net.InRoom(a, Create("Rate"));
  net.InRoom(b, Join("Rate"));
  a.Send(Instantiate(1001, "PreSyncServer"));
  // The object has to exist in the room before the stream writes that name it, so its arrival at
  // the partner is awaited.
  ASSERT_TRUE(net.Await(b, Kind::Instantiate));

  // Stream writes over the rate are lost, like any unreliable data; the writer stays.
  for (int i = 0; i < 100; ++i) a.Send(Stream(1001, Bytes(10, 1)), kStreamChannel);
  // A full burst of 40 plus 0.3 s at 20 a second, about 6 more, lets at most some 46 of the 100
  // writes through.
  net.Run(0.3);
  EXPECT_FALSE(a.disconnected);
  EXPECT_GT(net.service.stats().streamDiscarded, 0u);
  EXPECT_LT(b.Count(Kind::Stream), 100u);

  // Reliable calls cannot be lost without breaking their order: a flood ends the connection.
  for (int i = 0; i < 100; ++i) a.Send(Rpc(Target::Others, 1, "Flood", {}));
  // 100 calls at once are well over the burst of 40, so the limit is reached whatever is left of
  // it after the stream writes.
  ASSERT_TRUE(net.Until([&] { return a.disconnected; }));
  EXPECT_EQ(a.dropReason, DropReason::TooManyMessages);
  EXPECT_TRUE(net.Await(b, Kind::PlayerLeft));
}

TEST(Limits, TooManyObjectsInARoom) {
  Net net;
  RawClient& a = net.Greeted();
  net.InRoom(a, Create("Objects"));
  // The loop runs one past the maximum, and only that last object is too many. The reason checked
  // is Limit, so the default configuration has to let this many messages pass without tripping the
  // message rate.
  for (uint32_t i = 1; i <= kMaxInstancesPerRoom + 1; ++i) a.Send(Instantiate(1000 + i, "Thing"));
  ASSERT_TRUE(net.Until([&] { return a.disconnected; }));
  EXPECT_EQ(a.dropReason, DropReason::Limit);
}

TEST(Limits, DrainingSendsTheLobbyAwayAndLetsRunningRoomsFinish) {
  Net net;
  // Greeted but in no room, which is what makes it leave as soon as the drain begins.
  RawClient& idle = net.Greeted();
  RawClient& a = net.Greeted();
  RawClient& b = net.Greeted();
  net.InRoom(a, Create("Racing"));
  net.InRoom(b, Join("Racing"));

  net.service.BeginDrain();
  ASSERT_TRUE(net.Until([&] { return idle.disconnected; }));
  EXPECT_EQ(idle.dropReason, DropReason::Draining);
  // Only connected, not greeted: during a drain a newcomer is turned away, so waiting for a
  // greeting would fail.
  RawClient& late = net.Connect();
  ASSERT_TRUE(net.Until([&] { return late.disconnected; }));

  // The race goes on...
  ExpectOthersServed(net, a, b);
  // One room is still running, so the drain is not over yet.
  EXPECT_FALSE(net.service.core().Drained());
  // ...and whoever finishes is not taken back into the lobby.
  a.Send(Leave());
  ASSERT_TRUE(net.Until([&] { return a.disconnected; }));
  b.Send(Leave());
  ASSERT_TRUE(net.Until([&] { return b.disconnected; }));
  EXPECT_TRUE(net.service.core().Drained());
  // Counted when the drain began: the room Racing and the connections idle, a and b. The late peer
  // came afterwards and is not included.
  EXPECT_TRUE(net.Logged("draining: 1 rooms, 3 connections"));
}

TEST(Limits, TheDrainTimeEndsEveryRace) {
  ServiceConfig config = TestConfig();
  // The player below never leaves the room, so only the end of these 200 ms can disconnect it.
  config.core.drainMs = 200;
  Net net(config);
  RawClient& a = net.Greeted();
  net.InRoom(a, Create("Long race"));
  net.service.BeginDrain();
  ASSERT_TRUE(net.Until([&] { return a.disconnected; }));
  EXPECT_EQ(a.dropReason, DropReason::Draining);
  EXPECT_TRUE(net.service.core().Drained());
}

}  // namespace
}  // namespace velgrim::rooms::test
