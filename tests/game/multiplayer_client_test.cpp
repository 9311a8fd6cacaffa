// The game's room-service client against the real velgrim-rooms on loopback: two devices, each
// with its own world, pumped from here as the main loop would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/world.h"
#include "game/services/enet_multiplayer.h"
#include "game/services/network_view.h"
#include "support/rooms_process.h"

namespace velgrim {
namespace {

using testsupport::RoomsProcess;

// Runs two or three game clients in one process against a real room service and checks their
// events, room state, remote calls, object copies and observed stream. Each Device joins a client
// to its own world and writes every event it hears into a list of texts. Nothing moves until a
// client is pumped, so the tests send a request and then pump with Until or RunFor before looking
// at the result. A true return from a request means only that it was sent; the outcome comes later
// as an event or a changed state.
struct Device {
  Device(uint16_t port, const std::string& name) : mp(Settings(port)) {
    mp.playerName = name;
    // The recorded text is the event's own name, so tests can compare order as well as presence.
    // Events with a detail add it after a space, and the exact texts given to Saw depend on that.
    auto note = [this](const char* what) { return [this, what] { events.push_back(what); }; };
    mp.events.connected = note("connected");
    mp.events.joinedLobby = note("joinedLobby");
    mp.events.createdRoom = note("createdRoom");
    mp.events.joinedRoom = note("joinedRoom");
    mp.events.leftRoom = note("leftRoom");
    mp.events.disconnected = note("disconnected");
    mp.events.randomJoinFailed = note("randomJoinFailed");
    mp.events.otherPlayerLeft = [this](const std::string& who) { events.push_back("otherPlayerLeft " + who); };
    mp.events.createRoomFailed = [this](const std::string& why) { events.push_back("createRoomFailed " + why); };
    mp.events.joinRoomFailed = [this](const std::string& why) { events.push_back("joinRoomFailed " + why); };
  }
  // Static because the constructor calls it while mp is still being built. The timeout of one
  // second matches the service's --peer-timeout and keeps the lost-service test short.
  static EnetMultiplayer::Settings Settings(uint16_t port) {
    EnetMultiplayer::Settings s;
    s.port = port;
    s.timeoutMs = 1000;
    return s;
  }
  // Both devices share the process, so this device's world is made current first; objects the
  // client creates for a remote player must land here and not in the other device's world.
  void Pump() {
    world.MakeCurrent();
    mp.Pump();
  }
  vg::Object* Instantiate(const std::string& templ) {
    world.MakeCurrent();
    return mp.Instantiate(templ);
  }
  // Searches everything recorded since the list was last cleared, so waiting for a second event of
  // the same name needs events.clear() first.
  bool Saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

  vg::World world;  // made first, so it outlives the client's hold on its objects
  EnetMultiplayer mp;
  std::vector<std::string> events;
};

class MultiplayerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Templates are registered before any Instantiate, as the devices create their objects by
    // these names. Copies are later looked up with "(Clone)" added, which this factory does not do
    // itself.
    for (const char* name : {"PreSyncServer", "PreSyncClient"})
      vg::Templates::Register(name, [name](vg::World& w) { return w.CreateObject(name); });
    // The port is picked once and kept, so a restarted service comes back where the devices'
    // settings already point.
    port = RoomsProcess::FreeUdpPort();
    StartService();
    a = std::make_unique<Device>(port, "Ann");
    b = std::make_unique<Device>(port, "Bob");
  }
  void StartService() {
    // The new process is started before the assignment destroys the old RoomsProcess, so on a
    // restart the old service must already have ended and given up the port.
    service = std::make_unique<RoomsProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port), "--peer-timeout", "1000"});
    ASSERT_EQ(service->port(), port) << service->log();
  }
  // The condition is tested before each pump, so one that already holds costs no pump. Only a and
  // b are pumped; a test with a third device needs its own loop.
  bool Until(const std::function<bool()>& done, double seconds = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Pump();
    }
    return true;
  }
  void Pump() {
    a->Pump();
    b->Pump();
    // The short sleep leaves the service process time to answer and keeps the waiting loops from
    // spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Pumps for the whole time whatever happens, which is what a test needs to show that something
  // does not happen.
  void RunFor(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) Pump();
  }
  // Both in the lobby, then A's service-named room with B in it.
  void Meet() {
    ASSERT_TRUE(a->mp.Connect(kGameVersion) && b->mp.Connect(kGameVersion));
    ASSERT_TRUE(Until([&] { return a->mp.IsInLobby() && b->mp.IsInLobby(); }));
    ASSERT_TRUE(a->mp.CreateRoom("", 2));
    ASSERT_TRUE(Until([&] { return a->mp.IsInRoom(); }));
    ASSERT_TRUE(b->mp.JoinRandomRoom());
    // B being inside and A having heard of it are separate steps, so both are awaited. Afterwards
    // A is the master with actor number 1 and B is actor 2.
    ASSERT_TRUE(Until([&] { return b->mp.IsInRoom() && a->mp.RoomPlayerCount() == 2; }));
  }

  uint16_t port = 0;
  std::unique_ptr<RoomsProcess> service;
  // Declared after the service, so the devices are destroyed before it and still have it running
  // when they go.
  std::unique_ptr<Device> a, b;
};

TEST_F(MultiplayerClientTest, ConnectsOnlyWhenAskedThenMeetsAndRunsTheStartHandshake) {
  RunFor(0.2);
  EXPECT_TRUE(a->events.empty());
  EXPECT_FALSE(a->mp.IsConnected());
  EXPECT_EQ(a->mp.Ping(), -1);

  ASSERT_TRUE(a->mp.Connect(kGameVersion) && b->mp.Connect(kGameVersion));
  // The check of the event list below proves this: a second connection would add another
  // "connected".
  EXPECT_TRUE(a->mp.Connect(kGameVersion));  // on the way already: no second connection
  ASSERT_TRUE(Until([&] { return a->mp.IsInLobby() && b->mp.IsInLobby(); }));
  EXPECT_EQ(a->events, (std::vector<std::string>{"connected", "joinedLobby"}));
  EXPECT_GE(a->mp.Ping(), 0);

  ASSERT_TRUE(a->mp.CreateRoom("", 2));
  EXPECT_FALSE(a->mp.JoinRandomRoom());  // one request at a time
  ASSERT_TRUE(Until([&] { return a->mp.IsInRoom(); }));
  EXPECT_TRUE(a->Saw("createdRoom") && a->Saw("joinedRoom"));
  EXPECT_TRUE(a->mp.IsMasterClient());
  EXPECT_EQ(a->mp.RoomName().size(), 32u);
  // The lobby's list reaches B in its own time, so it is polled until it shows A's room with one
  // of two places taken.
  ASSERT_TRUE(Until([&] {
    auto list = b->mp.RoomList();
    return list.size() == 1 && list[0].name == a->mp.RoomName() && list[0].playerCount == 1 && list[0].maxPlayers == 2;
  }));
  ASSERT_TRUE(b->mp.JoinRandomRoom());
  ASSERT_TRUE(Until([&] { return b->mp.IsInRoom() && a->mp.RoomPlayerCount() == 2; }));
  EXPECT_FALSE(b->Saw("createdRoom"));
  EXPECT_FALSE(b->mp.IsMasterClient());
  EXPECT_EQ(b->mp.RoomName(), a->mp.RoomName());
  EXPECT_EQ(b->mp.RoomPlayerCount(), 2);

  // The three steps of the start: each side's object exists on the other before the call
  // that names it arrives, and "all" runs on the sender too, on a later pump.
  std::vector<std::string> calls;
  // The handlers below hold these locals by reference, so the clients must not be pumped once the
  // test body has ended.
  vg::Object* serverCopy = nullptr;
  vg::Object* clientCopy = nullptr;
  std::vector<uint8_t> avatar;
  // The handshake runs A to B, B to the master, then A to everyone. That makes four entries in
  // calls: one for each of the first two steps and two for SendStartGame.
  b->mp.RegisterRpc(1, "SendSyncServer", [&](const RpcArgs&) {
    calls.push_back("B SendSyncServer");
    serverCopy = b->world.Find("PreSyncServer(Clone)");
    b->Instantiate("PreSyncClient");
    b->mp.Rpc(1, "SendSyncClient", RpcTarget::MasterClient, {});
  });
  a->mp.RegisterRpc(1, "SendSyncClient", [&](const RpcArgs&) {
    calls.push_back("A SendSyncClient");
    clientCopy = a->world.Find("PreSyncClient(Clone)");
    a->mp.Rpc(1, "SendStartGame", RpcTarget::All, {});
  });
  // d is captured by value because the loop variable is gone by the time the handler runs.
  for (Device* d : {a.get(), b.get()})
    d->mp.RegisterRpc(1, "SendStartGame", [&calls, d, this](const RpcArgs&) {
      calls.push_back(d == a.get() ? "A SendStartGame" : "B SendStartGame");
    });
  // Arguments of another count or format leave avatar empty, and the wait below then times out.
  b->mp.RegisterRpc(1, "SendSyncAvatar", [&](const RpcArgs& args) {
    if (args.size() == 2 && std::get<std::string>(args[0]) == "jpeg") avatar = std::get<std::vector<uint8_t>>(args[1]);
  });

  vg::Object* own = a->Instantiate("PreSyncServer");
  ASSERT_NE(own, nullptr);
  auto* view = own->GetComponent<NetworkView>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isMine);
  // The id is the actor number times 1000 plus the object's number: 1 * 1000 + 1 here, and 2001
  // for B's first object further down.
  EXPECT_EQ(view->viewId, 1001);  // actor 1, first object
  a->mp.Rpc(1, "SendSyncServer", RpcTarget::Others, {});
  // 12000 bytes are far more than a usual network packet holds, so the picture has to arrive whole
  // after being split. The factor 7 makes neighbouring bytes differ; i = 37 gives 259, stored as
  // 3.
  std::vector<uint8_t> picture(12000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
  a->mp.Rpc(1, "SendSyncAvatar", RpcTarget::Others, {std::string("jpeg"), picture});
  ASSERT_TRUE(Until([&] { return calls.size() == 4 && !avatar.empty(); }));
  EXPECT_EQ(calls[0], "B SendSyncServer");
  EXPECT_EQ(calls[1], "A SendSyncClient");
  // Whether A or B runs SendStartGame first is not fixed, so these two are searched for and not
  // taken by index.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "A SendStartGame"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "B SendStartGame"), calls.end());
  ASSERT_NE(serverCopy, nullptr);
  ASSERT_NE(clientCopy, nullptr);
  auto* copyView = serverCopy->GetComponent<NetworkView>();
  ASSERT_NE(copyView, nullptr);
  EXPECT_FALSE(copyView->isMine);
  EXPECT_EQ(copyView->viewId, 1001);
  EXPECT_EQ(clientCopy->GetComponent<NetworkView>()->viewId, 2001);
  EXPECT_EQ(avatar, picture);
}

TEST_F(MultiplayerClientTest, TheObservedStreamCarriesTheOwnersWritesInOrder) {
  Meet();
  ASSERT_NE(a->Instantiate("PreSyncServer"), nullptr);
  ASSERT_TRUE(Until([&] { return b->world.Find("PreSyncServer(Clone)") != nullptr; }));

  // Counts the frames and also numbers them: the first frame is 2000 bytes of 1, the second 2000
  // bytes of 2, so the reader learns the frame's number from its first byte.
  int written = 0;
  bool writing = true;
  a->mp.Observe(1001, [&](ObservedStream& s) {
    EXPECT_TRUE(s.isWriting);
    if (!writing) return;  // nothing new: nothing goes out
    // RpcArg is a variant with text at index 0 and bytes at index 1. Naming the index builds the
    // wanted alternative in place, the second one straight from a size and a fill value.
    s.SendNext(RpcArg(std::in_place_index<0>, "frame"));
    s.SendNext(RpcArg(std::in_place_index<1>, size_t{2000}, static_cast<uint8_t>(++written)));
  });
  std::vector<int> read;
  b->mp.Observe(1001, [&](ObservedStream& s) {
    EXPECT_FALSE(s.isWriting);
    // Values come out in the order they were sent, so the text must be taken before the bytes.
    ASSERT_EQ(std::get<std::string>(s.ReceiveNext()), "frame");
    read.push_back(std::get<std::vector<uint8_t>>(s.ReceiveNext())[0]);
    EXPECT_FALSE(s.HasNext());
  });
  RunFor(0.75);  // about 8 writes at 10 a second
  // Writing stops before the second run so that frames still on their way can arrive; only then
  // can the two counts be compared.
  writing = false;
  RunFor(0.3);
  EXPECT_GE(written, 5);
  EXPECT_LE(written, 9);
  EXPECT_EQ(static_cast<int>(read.size()), written);  // loopback loses nothing
  EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
}

TEST_F(MultiplayerClientTest, LeavingAndBeingLeft) {
  Meet();
  vg::Object* own = b->Instantiate("PreSyncClient");
  ASSERT_NE(own, nullptr);
  ASSERT_TRUE(Until([&] { return a->world.Find("PreSyncClient(Clone)") != nullptr; }));

  // The master leaves: the other hears who went and becomes master.
  ASSERT_TRUE(a->mp.LeaveRoom());
  // The client counts itself out of the room at once, while the leftRoom event needs further
  // pumps.
  EXPECT_FALSE(a->mp.IsInRoom());
  ASSERT_TRUE(Until([&] { return a->Saw("leftRoom") && b->Saw("otherPlayerLeft Ann"); }));
  EXPECT_EQ(a->events.back(), "joinedLobby");  // back in the lobby
  EXPECT_TRUE(b->mp.IsMasterClient());
  EXPECT_EQ(b->mp.RoomPlayerCount(), 1);
  // The objects stay until the game destroys them; their views no longer take stream data.
  vg::Object* copy = a->world.Find("PreSyncClient(Clone)");
  ASSERT_NE(copy, nullptr);
  // Leaving the room removed neither A's copy nor B's own object, so each is destroyed in its own
  // world.
  a->world.DestroyImmediate(copy);
  b->world.DestroyImmediate(own);

  // A joins again by name and gets the next actor number; its new object is numbered after it.
  ASSERT_TRUE(Until([&] { return !a->mp.RoomList().empty(); }));
  ASSERT_TRUE(a->mp.JoinRoom(b->mp.RoomName()));
  ASSERT_TRUE(Until([&] { return a->mp.IsInRoom() && b->mp.RoomPlayerCount() == 2; }));
  EXPECT_FALSE(a->mp.IsMasterClient());
  vg::Object* again = a->Instantiate("PreSyncServer");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetComponent<NetworkView>()->viewId, 3001);
  ASSERT_TRUE(Until([&] { return b->world.Find("PreSyncServer(Clone)") != nullptr; }));
}

TEST_F(MultiplayerClientTest, RequestsRefusedAtOnceOrLater) {
  // Without a connection each request is refused by its return value alone, and Instantiate gives
  // null.
  EXPECT_FALSE(a->mp.CreateRoom("Room", 2));
  EXPECT_FALSE(a->mp.JoinRoom("Room"));
  EXPECT_FALSE(a->mp.JoinRandomRoom());
  EXPECT_FALSE(a->mp.LeaveRoom());
  EXPECT_EQ(a->Instantiate("PreSyncServer"), nullptr);

  Device c(port, "Cy");
  ASSERT_TRUE(a->mp.Connect(kGameVersion) && b->mp.Connect(kGameVersion) && c.mp.Connect(kGameVersion));
  // The fixture's Pump does not know the third device, so it is pumped alongside here.
  auto all = [&] {
    Pump();
    c.Pump();
  };
  // The limit is counted in rounds, not time: each sleeps at least a millisecond, so 5000 of them
  // last five seconds or more. The last call of done() also counts a success in the final round.
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) all();
    return done();
  };
  ASSERT_TRUE(until([&] { return a->mp.IsInLobby() && b->mp.IsInLobby() && c.mp.IsInLobby(); }));
  // Three places, a control character in the name and an empty name are turned down by the client
  // itself, even in the lobby.
  EXPECT_FALSE(a->mp.CreateRoom("Room", 3));
  EXPECT_FALSE(a->mp.CreateRoom("tab\there", 2));
  EXPECT_FALSE(a->mp.JoinRoom(""));

  // The same name asked twice at once: one creates it, the other hears it was taken.
  ASSERT_TRUE(a->mp.CreateRoom("Same", 2) && b->mp.CreateRoom("Same", 2));
  // Which of the two wins is not fixed, so the wait accepts either: exactly one in the room, and
  // the failure heard by one of them.
  ASSERT_TRUE(until([&] { return a->mp.IsInRoom() != b->mp.IsInRoom() && (a->Saw("createRoomFailed a room of that name exists") ||
                                                                          b->Saw("createRoomFailed a room of that name exists")); }));
  Device& outside = a->mp.IsInRoom() ? *b : *a;
  // Once the lobby lists it, the name is refused at once; a full listed room too.
  ASSERT_TRUE(until([&] { return outside.mp.RoomList().size() == 1; }));
  EXPECT_FALSE(outside.mp.CreateRoom("Same", 2));
  ASSERT_TRUE(c.mp.JoinRoom("Same"));
  ASSERT_TRUE(until([&] { return c.mp.IsInRoom(); }));
  EXPECT_FALSE(c.mp.CreateRoom("Other", 2));  // in a room already
  // The lobby's player count follows the join with a delay. Asked before it shows 2, the client
  // would send the request and return true.
  ASSERT_TRUE(until([&] { return !outside.mp.RoomList().empty() && outside.mp.RoomList()[0].playerCount == 2; }));
  EXPECT_FALSE(outside.mp.JoinRoom("Same"));
  // What the lobby cannot know is refused by the service.
  ASSERT_TRUE(outside.mp.JoinRoom("Nowhere"));
  ASSERT_TRUE(until([&] { return outside.Saw("joinRoomFailed no room of that name"); }));
  ASSERT_TRUE(c.mp.LeaveRoom());
  ASSERT_TRUE(until([&] { return c.Saw("leftRoom"); }));
  ASSERT_TRUE(c.mp.JoinRandomRoom());  // "Same" has room again
  ASSERT_TRUE(until([&] { return c.mp.IsInRoom(); }));
  // c has just taken the second place again, so no room is open. The request is still accepted,
  // and the refusal comes as an event that leaves the client in the lobby.
  ASSERT_TRUE(outside.mp.JoinRandomRoom());
  ASSERT_TRUE(until([&] { return outside.Saw("randomJoinFailed"); }));
  EXPECT_TRUE(outside.mp.IsInLobby());
}

TEST_F(MultiplayerClientTest, ALostServiceBecomesTheDisconnectedEventAndNothingReconnectsByItself) {
  Meet();
  // A killed process cannot say goodbye, so the clients can notice the loss only by their timeout.
  service->Signal(SIGKILL);
  // The exit status follows the shell's way of reporting a signal, 128 plus its number: 137 for
  // SIGKILL. Waiting also makes sure the process is gone before the port is used again.
  ASSERT_EQ(service->Wait(std::chrono::seconds(5)), 128 + SIGKILL);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Until([&] { return a->Saw("disconnected") && b->Saw("disconnected"); }, 10));
  // The wait above allows ten seconds, so a detection that is merely slow is reported here with
  // its own limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(a->mp.IsConnected() || a->mp.IsInRoom() || a->mp.IsInLobby());
  EXPECT_EQ(a->mp.Ping(), -1);
  EXPECT_FALSE(a->mp.Instantiate("PreSyncServer"));

  // The service comes back; nobody returns to it until asked.
  StartService();
  // The list still holds "connected" from the first session, which would satisfy the later wait at
  // once.
  a->events.clear();
  RunFor(1.5);
  EXPECT_TRUE(a->events.empty());
  ASSERT_TRUE(a->mp.Connect(kGameVersion));
  ASSERT_TRUE(Until([&] { return a->Saw("connected") && a->mp.IsInLobby(); }));

  // A service that goes away on purpose says so at once.
  service->Signal(SIGTERM);
  // 0.8 seconds is less than the client's timeout of one second, so the event can come only from
  // the service's own message.
  ASSERT_TRUE(Until([&] { return a->Saw("disconnected"); }, 0.8));
}

TEST_F(MultiplayerClientTest, NoServiceAtAllEndsTheAttemptInTheDisconnectedEvent) {
  service.reset();
  // True says only that the attempt has begun; with nothing listening, its failure arrives later
  // through the pump.
  ASSERT_TRUE(a->mp.Connect(kGameVersion));
  ASSERT_TRUE(Until([&] { return a->Saw("disconnected"); }, 10));
  EXPECT_EQ(a->events, std::vector<std::string>{"disconnected"});
  // Asking to go offline also tells the game, on the next pump.
  ASSERT_TRUE(b->mp.Connect(kGameVersion));
  b->mp.Disconnect();
  // Disconnect raises nothing itself. The event waits for the pump, so the game's handlers run at
  // a known point of its loop.
  EXPECT_TRUE(b->events.empty());
  b->Pump();
  EXPECT_EQ(b->events, std::vector<std::string>{"disconnected"});
}

TEST(RoomsAddress, FromTheOptionOrTheLocalService) {
  EnetMultiplayer::Settings s;
  EXPECT_TRUE(ParseRoomsAddress("rooms.example.org:6000", &s));
  EXPECT_EQ(s.host, "rooms.example.org");
  EXPECT_EQ(s.port, 6000);
  // The host and the port must both be there, and the port must be digits only from 1 to 65535; 0
  // and 65536 are the values just outside.
  for (const char* bad : {"", "host", ":5055", "host:", "host:0", "host:65536", "host:12a"})
    EXPECT_FALSE(ParseRoomsAddress(bad, &s)) << bad;

  EXPECT_EQ(RoomsAddress("10.0.0.2:7000"), "10.0.0.2:7000");
  // The test run's own environment may hold the variable, so it is cleared before the default port
  // is checked.
  unsetenv("VELGRIM_ROOMS_PORT");
  EXPECT_EQ(RoomsAddress(""), "127.0.0.1:5055");
  setenv("VELGRIM_ROOMS_PORT", "6123", 1);
  EXPECT_EQ(RoomsAddress(""), "127.0.0.1:6123");
  unsetenv("VELGRIM_ROOMS_PORT");
}

}  // namespace
}  // namespace velgrim
