// What travels inside a room: networked objects, remote calls by target and in order, and the
// observed stream; and what a lost device or a lossy network does to them.
#include <gtest/gtest.h>

#include "rooms_fixture.h"

namespace velgrim::rooms::test {
namespace {

struct Pair {
  explicit Pair(Net& net) : a(net.Greeted("A")), b(net.Greeted("B")) {
    net.InRoom(a, Create("Pair"));
    net.InRoom(b, Join("Pair"));
    EXPECT_TRUE(net.Await(a, Kind::PlayerJoined));
  }
  RawClient& a;  // master, actor 1
  RawClient& b;  // actor 2
};

TEST(Relay, RemoteCallsReachTheirTargetsInOrderStampedWithTheSender) {
  Net net;
  Pair p(net);
  // B claims to be actor 7: the service says who really sent it.
  p.b.Send(Rpc(Target::Master, 1, "AskJoinRoom", {"B"}, 7));
  auto ask = net.Await(p.a, Kind::Rpc);
  ASSERT_TRUE(ask);
  ReceivedRpc got = ReadRpc(*ask);
  EXPECT_EQ(got.actor, 2u);
  EXPECT_EQ(got.viewId, 1u);
  EXPECT_EQ(got.name, "AskJoinRoom");
  EXPECT_EQ(got.args, std::vector<std::string>{"B"});

  // A stream of calls from the master with every target: "All" and "Others" reach B in the
  // order sent; "Master" from the master comes back to the master itself.
  const int n = 300;
  for (int i = 0; i < n; ++i) {
    Target t = i % 3 == 0 ? Target::All : i % 3 == 1 ? Target::Others : Target::Master;
    p.a.Send(Rpc(t, 1, "Call", {std::to_string(i), std::string(static_cast<size_t>(i % 7) * 300, 'x')}));
  }
  ASSERT_TRUE(net.Until([&] { return p.b.Count(Kind::Rpc) == 200 && p.a.Count(Kind::Rpc) == 100; }));
  std::vector<int> atB, atA;
  while (auto m = p.b.Take(Kind::Rpc)) atB.push_back(std::stoi(ReadRpc(*m).args[0]));
  while (auto m = p.a.Take(Kind::Rpc)) atA.push_back(std::stoi(ReadRpc(*m).args[0]));
  std::vector<int> wantB, wantA;
  for (int i = 0; i < n; ++i) (i % 3 == 2 ? wantA : wantB).push_back(i);
  EXPECT_EQ(atB, wantB);
  EXPECT_EQ(atA, wantA);
  EXPECT_EQ(p.b.Count(Kind::Rpc), 0u);
}

TEST(Relay, NetworkedObjectsReachThePeerAndLateJoiners) {
  Net net;
  RawClient& a = net.Greeted("A");
  net.InRoom(a, Create("Objects"));
  a.Send(Instantiate(1001, "PreSyncServer"));
  RawClient& b = net.Greeted("B");
  net.InRoom(b, Join("Objects"));
  // Made before B came: B still hears of it, from actor 1, after its Joined.
  auto made = net.Await(b, Kind::Instantiate);
  ASSERT_TRUE(made);
  InstantiateHead h;
  ASSERT_TRUE(ParseInstantiate(made->bytes.data(), made->bytes.size(), h));
  EXPECT_EQ(h.actor, 1u);
  EXPECT_EQ(h.viewId, 1001u);
  EXPECT_EQ(h.templateName, "PreSyncServer");

  // B's own object, then a call about it: A gets them in that order.
  b.Send(Instantiate(2001, "PreSyncClient"));
  b.Send(Rpc(Target::Master, 1, "SendSyncClient", {}));
  ASSERT_TRUE(net.Until([&] { return a.inbox.size() >= 3; }));  // PlayerJoined, Instantiate, Rpc
  EXPECT_EQ(a.inbox[1].kind(), Kind::Instantiate);
  EXPECT_EQ(a.inbox[2].kind(), Kind::Rpc);

  // An object numbered as someone else's costs the sender its connection.
  b.Send(Instantiate(1002, "PreSyncClient"));
  ASSERT_TRUE(net.Until([&] { return b.disconnected; }));
  EXPECT_EQ(b.dropReason, DropReason::Malformed);
}

TEST(Relay, TheStreamGoesToTheOthersUnreliablyAndOnlyFromTheOwner) {
  Net net;
  Pair p(net);
  p.a.Send(Instantiate(1001, "PreSyncServer"));
  ASSERT_TRUE(net.Await(p.b, Kind::Instantiate));
  for (uint8_t i = 0; i < 20; ++i) {
    p.a.Send(Stream(1001, Bytes(2000, i)), kStreamChannel);
    net.Run(0.01);
  }
  p.b.Send(Stream(1001, Bytes(10, 0xee)), kStreamChannel);  // not B's to write
  net.Run(0.2);
  std::vector<uint8_t> seen;
  while (auto m = p.b.Take(Kind::Stream)) {
    EXPECT_EQ(m->channel, kStreamChannel);
    StreamHead h;
    ASSERT_TRUE(ParseStream(m->bytes.data(), m->bytes.size(), h));
    EXPECT_EQ(h.actor, 1u);
    seen.push_back(m->bytes.back());
  }
  // Loopback itself loses nothing, but ENet's throttle may drop an unreliable packet when the
  // round trip jumps (a sanitizer build on busy cores): most must arrive, in order.
  EXPECT_GE(seen.size(), 15u);
  EXPECT_LE(seen.size(), 20u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(p.a.Count(Kind::Stream), 0u);  // neither echoed to the writer nor passed on from B
  EXPECT_EQ(net.service.stats().streamDiscarded, 1u);
  EXPECT_FALSE(p.b.disconnected);
}

TEST(Relay, ADeviceThatVanishesBecomesOtherLeftForItsPeer) {
  Net net;  // peers time out after 1 s
  Pair p(net);
  p.a.Vanish();
  auto left = net.Await(p.b, Kind::PlayerLeft, 5);
  ASSERT_TRUE(left) << "the lost master was never reported";
  EXPECT_EQ(ReadPlayerLeft(*left), std::make_pair(1u, 2u));  // and B is master now
  EXPECT_TRUE(net.Logged("room 'Pair': actor 1 lost"));
  // The room lives on with B in it.
  RawClient& c = net.Greeted();
  EXPECT_EQ(net.InRoom(c, Join("Pair")).master, 2u);
}

TEST(Relay, ThroughLossReliableCallsArriveCompleteAndInOrderWhileTheStreamLosesSome) {
  ServiceConfig config = TestConfig();
  config.dropPercent = 5;  // each way
  config.peerTimeoutMs = 5000;
  Net net(config);
  Pair p(net);
  p.a.Send(Instantiate(1001, "PreSyncServer"));
  const int calls = 400, writes = 100;
  for (int i = 0; i < calls; ++i) {
    p.a.Send(Rpc(Target::Others, 1, "Call", {std::to_string(i)}));
    // Two datagrams a write, two lossy hops: about one write in five is lost.
    if (i % 4 == 0) p.a.Send(Stream(1001, Bytes(1500, static_cast<uint8_t>(i))), kStreamChannel);
    if (i % 5 == 0) net.Run(0.01);
  }
  ASSERT_TRUE(net.Until([&] { return p.b.Count(Kind::Rpc) == calls; }, 20));
  std::vector<int> got;
  while (auto m = p.b.Take(Kind::Rpc)) got.push_back(std::stoi(ReadRpc(*m).args[0]));
  for (int i = 0; i < calls; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i);
  EXPECT_FALSE(p.a.disconnected || p.b.disconnected);
  net.Run(0.2);
  EXPECT_GT(p.b.Count(Kind::Stream), writes / 2u);
  EXPECT_LT(p.b.Count(Kind::Stream), static_cast<size_t>(writes));
}

}  // namespace
}  // namespace velgrim::rooms::test
