#pragma once
// The online race on one device against the real velgrim-rooms on loopback: the main page
// with the race's parts (room manager, opponent panel, result stage, dialogs) on the game's
// ENet client, and a second player driven from the test through its own client, which answers
// the room manager's remote calls as the test says and records what reached it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "flow_fixture.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/page_main_game.h"
#include "game/online/message_find_opponent.h"
#include "game/online/network_magnager.h"
#include "game/online/online_scene.h"
#include "game/online/run_effect_view_enemy.h"
#include "game/services/enet_multiplayer.h"
#include "game/services/service_pump.h"
#include "support/rooms_process.h"

namespace velgrim {

// Adds the physics the hero's bodies need (the result stage builds one).
void AddPhysics(vg::World& world);

// The other player: its own client in the test's world, a log of the calls that reached its
// view 1 ("AskJoinRoom B", "SendSyncServer", ...) and of its service events.
struct OtherPlayer {
  explicit OtherPlayer(uint16_t port, const std::string& name) : mp(Settings(port)) {
    mp.playerName = name;
    for (const char* call : {"AskJoinRoom", "SendJoinRoom", "SendKickPlayer", "SendSyncServer", "SendSyncClient",
                             "SendStartGame", "SendNullAvatar", "SendSyncAvatar"})
      mp.RegisterRpc(NetworkMagnager::kViewId, call, [this, call](const RpcArgs& args) {
        std::string line = call;
        if (args.size() == 1)
          if (const auto* text = std::get_if<std::string>(&args[0])) line += " " + *text;
        if (args.size() == 1)
          if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&args[0])) lastBytes = *bytes;
        calls.push_back(line);
      });
    mp.events.otherPlayerLeft = [this](const std::string&) { events.push_back("otherPlayerLeft"); };
    mp.events.leftRoom = [this] { events.push_back("leftRoom"); };
  }
  static EnetMultiplayer::Settings Settings(uint16_t port) {
    EnetMultiplayer::Settings s;
    s.port = port;
    s.timeoutMs = 1500;
    return s;
  }
  bool Got(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
  void Call(const std::string& name, RpcTarget target, const RpcArgs& args = {}) {
    mp.Rpc(NetworkMagnager::kViewId, name, target, args);
  }

  EnetMultiplayer mp;
  std::vector<std::string> calls;
  std::vector<std::string> events;
  std::vector<uint8_t> lastBytes;
};

class OnlineTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    rooms = std::make_unique<testsupport::RoomsProcess>(roomsArgs);
    ASSERT_NE(rooms->port(), 0) << rooms->log();
    EnetMultiplayer::Settings s = OtherPlayer::Settings(rooms->port());
    InstallMultiplayer(std::make_unique<EnetMultiplayer>(s));
    Modules::namePlayOnline = "Ann";
    world->AddSubsystem<ServicePump>();
    AddPhysics(*world);  // the result stage's hero has a body
    page = BuildMainPage(*world);
    BuildOnlineRace(*world, *page, page->gameObject());
    world->Step(0);
    manager = NetworkMagnager::Current();
    ASSERT_NE(manager, nullptr);
    other = std::make_unique<OtherPlayer>(rooms->port(), "Bob");
  }
  void TearDown() override {
    if (HasFailure() && rooms) std::printf("room service log:\n%s\n", rooms->log().c_str());
    other.reset();
    FlowTest::TearDown();  // the world and its room manager go before the client they use
    InstallMultiplayer(nullptr);
    rooms.reset();
  }

  // Frames of the game, with the other player's client pumped beside them, until `done` or
  // `seconds` of real time.
  bool Until(const std::function<bool()>& done, double seconds = 5) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      Frame();
    }
    return true;
  }
  void Frame() {
    world->Step(1.0f / 60);
    other->mp.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void RunFor(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) Frame();
  }

  MultiplayerService& Game() { return Multiplayer(); }
  void BothInTheLobby() {
    Game().playerName = Modules::namePlayOnline;
    ASSERT_TRUE(Game().Connect(kGameVersion));
    ASSERT_TRUE(other->mp.Connect(kGameVersion));
    ASSERT_TRUE(Until([&] { return Game().IsInLobby() && other->mp.IsInLobby(); }));
  }
  // The game's device makes the room (its master); the other player joins it.
  void GameHostsTheRoom() {
    BothInTheLobby();
    manager->RoomRequestedBy(NetworkMagnager::Asker::lobby);
    ASSERT_TRUE(Game().CreateRoom("race", 2));
    ASSERT_TRUE(Until([&] { return Game().IsInRoom() && !other->mp.RoomList().empty(); }));
    ASSERT_TRUE(other->mp.JoinRoom("race"));
    ASSERT_TRUE(Until([&] { return other->mp.IsInRoom() && Game().RoomPlayerCount() == 2; }));
  }
  // The other player makes the room; the game's device joins it.
  void GameJoinsTheRoom() {
    BothInTheLobby();
    ASSERT_TRUE(other->mp.CreateRoom("race", 2));
    ASSERT_TRUE(Until([&] { return other->mp.IsInRoom() && !Game().RoomList().empty(); }));
    manager->RoomRequestedBy(NetworkMagnager::Asker::lobby);
    ASSERT_TRUE(Game().JoinRoom("race"));
    ASSERT_TRUE(Until([&] { return Game().IsInRoom() && other->mp.RoomPlayerCount() == 2; }));
  }
  // The start handshake with the game's device as the master, answered by the other player
  // as a device of the game would; the game's run starts.
  void RaceAsMaster() {
    GameHostsTheRoom();
    other->Call("AskJoinRoom", RpcTarget::MasterClient, {std::string("Bob")});
    ASSERT_TRUE(Until([&] { return Modules::listNamePlayer.size() == 2; }));
    manager->StartGame();
    ASSERT_TRUE(Until([&] { return other->Got("SendSyncServer"); }));
    world->MakeCurrent();
    ASSERT_NE(other->mp.Instantiate("PreSyncClient"), nullptr);
    other->Call("SendSyncClient", RpcTarget::MasterClient);
    ASSERT_TRUE(Until([&] { return Modules::startViewOnline; }));
  }

  std::vector<std::string> roomsArgs = {"--peer-timeout", "1500"};
  std::unique_ptr<testsupport::RoomsProcess> rooms;
  std::unique_ptr<OtherPlayer> other;
  PageMainGame* page = nullptr;
  NetworkMagnager* manager = nullptr;
};

}  // namespace velgrim
