// Rooms as the players see them: lobby and list, create, join by name or at random, leave,
// close, and the master passing on; each exchange over real ENet on loopback.
#include <gtest/gtest.h>

#include "rooms_fixture.h"

namespace velgrim::rooms::test {
namespace {

TEST(Rooms, CreateJoinLeaveAndTheMasterPassesOn) {
  Net net;
  RawClient& a = net.Greeted("Ann");
  RawClient& b = net.Greeted("Bob");
  RawClient& c = net.Greeted("Cy");

  Joined ja = net.InRoom(a, Create("Race"));
  EXPECT_TRUE(ja.created);
  EXPECT_EQ(ja.room, "Race");
  EXPECT_EQ(ja.maxPlayers, 2);
  EXPECT_EQ(ja.self, 1u);
  EXPECT_EQ(ja.master, 1u);  // first in

  Joined jb = net.InRoom(b, Join("Race"));
  EXPECT_FALSE(jb.created);
  EXPECT_EQ(jb.self, 2u);
  EXPECT_EQ(jb.master, 1u);
  EXPECT_EQ(jb.players, (std::vector<std::pair<uint32_t, std::string>>{{1, "Ann"}, {2, "Bob"}}));
  auto joined = net.Await(a, Kind::PlayerJoined);
  ASSERT_TRUE(joined);
  Reader r(joined->bytes.data() + 1, joined->bytes.size() - 1);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.Text(64), "Bob");

  // The full room is listed with its count; a third player cannot get in.
  ASSERT_TRUE(net.Until([&] {
    auto m = c.Take(Kind::RoomList);
    return m && ReadRoomList(*m) == std::vector<Listed>{{"Race", 2, 2}};
  }));
  c.Send(Join("Race"));
  auto full = net.Await(c, Kind::RequestFailed);
  ASSERT_TRUE(full);
  EXPECT_EQ(ReadFailed(*full), std::make_pair(Kind::JoinRoom, Failure::RoomFull));

  // The master leaves: the other player is told and becomes master; the leaver is back in the lobby.
  a.Send(Leave());
  ASSERT_TRUE(net.Await(a, Kind::Left));
  auto left = net.Await(b, Kind::PlayerLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(ReadPlayerLeft(*left), std::make_pair(1u, 2u));
  ASSERT_TRUE(net.Await(a, Kind::RoomList));

  // A newcomer gets the next actor number; the master stays where it passed.
  Joined jc = net.InRoom(c, Join("Race"));
  EXPECT_EQ(jc.self, 3u);
  EXPECT_EQ(jc.master, 2u);

  // When the last one leaves, the room is gone.
  b.Send(Leave());
  c.Send(Leave());
  ASSERT_TRUE(net.Await(b, Kind::Left) && net.Await(c, Kind::Left));
  a.Send(Join("Race"));
  auto gone = net.Await(a, Kind::RequestFailed);
  ASSERT_TRUE(gone);
  EXPECT_EQ(ReadFailed(*gone).second, Failure::NoSuchRoom);
  EXPECT_EQ(net.service.stats().rooms, 0u);

  for (const char* line : {"room 'Race' created by peer", "room 'Race' joined by peer", "actor 1 left, 1/2, master now actor 2",
                           "room 'Race' removed"})
    EXPECT_TRUE(net.Logged(line)) << line;
}

TEST(Rooms, RandomJoinFillsTheOldestOpenRoomAndFailsWhenNoneIsOpen) {
  Net net;
  RawClient& a = net.Greeted();
  RawClient& b = net.Greeted();
  RawClient& c = net.Greeted();
  RawClient& d = net.Greeted();

  a.Send(JoinRandom());
  auto none = net.Await(a, Kind::RequestFailed);
  ASSERT_TRUE(none);
  EXPECT_EQ(ReadFailed(*none), std::make_pair(Kind::JoinRandom, Failure::NoOpenRoom));

  // Service-named rooms: long random names, different each time.
  Joined first = net.InRoom(a, Create(""));
  Joined second = net.InRoom(b, Create(""));
  EXPECT_EQ(first.room.size(), 32u);
  EXPECT_NE(first.room, second.room);

  EXPECT_EQ(net.InRoom(c, JoinRandom()).room, first.room);
  EXPECT_EQ(net.InRoom(d, JoinRandom()).room, second.room);
  d.Send(Leave());
  ASSERT_TRUE(net.Await(d, Kind::Left));

  // A closed room takes nobody, by name or at random, and leaves the list.
  b.Send(Close());
  net.Run(0.2);
  std::optional<Message> list, newer;
  while ((newer = d.Take(Kind::RoomList))) list = newer;
  ASSERT_TRUE(list);
  EXPECT_EQ(ReadRoomList(*list), (std::vector<Listed>{{first.room, 2, 2}}));
  d.Send(JoinRandom());
  auto closed = net.Await(d, Kind::RequestFailed);
  ASSERT_TRUE(closed);
  EXPECT_EQ(ReadFailed(*closed).second, Failure::NoOpenRoom);
  d.Send(Join(second.room));
  closed = net.Await(d, Kind::RequestFailed);
  ASSERT_TRUE(closed);
  EXPECT_EQ(ReadFailed(*closed).second, Failure::RoomClosed);
  EXPECT_TRUE(net.Logged("closed to new players by actor 1"));
}

TEST(Rooms, TheListPutsRoomsWithSpaceFirstAndKeepsGameVersionsApart) {
  Net net;
  RawClient& a = net.Greeted();
  RawClient& b = net.Greeted();
  RawClient& c = net.Greeted();
  RawClient& old = net.Greeted("", "v0.9");
  RawClient& watcher = net.Greeted();
  net.InRoom(a, Create("Full"));
  net.InRoom(b, Join("Full"));
  net.InRoom(c, Create("Waiting"));
  net.InRoom(old, Create("Elsewhere"));
  ASSERT_TRUE(net.Until([&] {
    auto m = watcher.Take(Kind::RoomList);
    return m && ReadRoomList(*m) == std::vector<Listed>{{"Waiting", 1, 2}, {"Full", 2, 2}};
  }));
  // Another version's room is invisible, and its name is free here.
  RawClient& e = net.Greeted();
  EXPECT_TRUE(net.InRoom(e, Create("Elsewhere")).created);
}

TEST(Rooms, RequestsTheServiceTurnsDown) {
  ServiceConfig config = TestConfig();
  config.core.maxRooms = 3;
  config.core.roomsPerAddress = 2;
  Net net(config);
  RawClient& a = net.Greeted();
  RawClient& b = net.Greeted();
  RawClient& c = net.Greeted();
  net.InRoom(a, Create("One"));

  struct Case {
    RawClient* who;
    Bytes request;
    Kind kind;
    Failure why;
  };
  const Case cases[] = {
      {&b, Create("One"), Kind::CreateRoom, Failure::NameTaken},
      {&b, Create("tab\tname"), Kind::CreateRoom, Failure::BadName},
      {&b, Create("Three", 3), Kind::CreateRoom, Failure::BadMaxPlayers},
      {&b, Create("Zero", 0), Kind::CreateRoom, Failure::BadMaxPlayers},
      {&b, Join("Nowhere"), Kind::JoinRoom, Failure::NoSuchRoom},
      {&b, Join(""), Kind::JoinRoom, Failure::BadName},
      {&a, Create("Again"), Kind::CreateRoom, Failure::NotInLobby},  // already in a room
      {&a, JoinRandom(), Kind::JoinRandom, Failure::NotInLobby},
  };
  for (const Case& t : cases) {
    t.who->Send(t.request);
    auto m = net.Await(*t.who, Kind::RequestFailed);
    ASSERT_TRUE(m);
    EXPECT_EQ(ReadFailed(*m), std::make_pair(t.kind, t.why)) << FailureText(t.why);
  }

  // Two rooms from one address; then the service's own limit.
  net.InRoom(b, Create("Two"));
  c.Send(Create("Third"));
  auto m = net.Await(c, Kind::RequestFailed);
  ASSERT_TRUE(m);
  EXPECT_EQ(ReadFailed(*m).second, Failure::AddressRoomLimit);
  b.Send(Leave());  // "Two" goes, so this address may make one again
  ASSERT_TRUE(net.Await(b, Kind::Left));
  EXPECT_TRUE(net.InRoom(c, Create("Third")).created);
  net.service.Step(0);
  EXPECT_EQ(net.service.stats().rooms, 2u);
}

TEST(Rooms, TheServicesOwnRoomLimit) {
  ServiceConfig config = TestConfig();
  config.core.maxRooms = 1;
  Net net(config);
  RawClient& a = net.Greeted();
  RawClient& b = net.Greeted();
  net.InRoom(a, Create(""));
  b.Send(Create(""));
  auto m = net.Await(b, Kind::RequestFailed);
  ASSERT_TRUE(m);
  EXPECT_EQ(ReadFailed(*m).second, Failure::TooManyRooms);
}

}  // namespace
}  // namespace velgrim::rooms::test
