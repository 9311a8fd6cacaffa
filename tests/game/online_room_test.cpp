// The room manager on one device against the real room service, the other player driven from
// the test: rosters built and bounded on both sides, kicks, the three-step start from either
// side and steps out of turn, avatars that do and do not decode, and how a race ends when the
// opponent leaves, the link dies, the hero crashes or falls off the track.
#include <gtest/gtest.h>

#include "engine/media/jpeg_codec.h"
#include "engine/render/textures.h"
#include "engine/scene3d/scene3d.h"
#include "game/online/send_view_enemy_new.h"
#include "game/ui/screens/screen_stack.h"
#include "online_fixture.h"

namespace velgrim {
namespace {

std::vector<uint8_t> JpegOf(int w, int h) {
  vg::Image img(w, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = img.Row(y) + static_cast<size_t>(x) * 4;
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = 90;
      p[3] = 255;
    }
  std::vector<uint8_t> out;
  vg::JpegCodec().Encode(img, 75, out);
  return out;
}

using OnlineRoomTest = OnlineTest;

TEST_F(OnlineRoomTest, TheMasterAddsTheJoinerToTheRosterAndKeepsOnePlaceForIt) {
  GameHostsTheRoom();
  EXPECT_EQ(Modules::listNamePlayer, StringList({"Ann"}));

  other->Call("AskJoinRoom", RpcTarget::MasterClient, {std::string("Bob")});
  ASSERT_TRUE(Until([&] { return other->Got("SendJoinRoom Ann;Bob"); }));
  EXPECT_EQ(Modules::listNamePlayer, StringList({"Ann", "Bob"}));

  // Asked again, with a name no roster can carry: the second place takes it, cleaned and cut.
  const std::string hostile = "Eve;Mal\x01lory" + std::string(60, 'x');
  other->Call("AskJoinRoom", RpcTarget::MasterClient, {hostile});
  const std::string cleaned = ("EveMallory" + std::string(60, 'x')).substr(0, NetworkMagnager::kLongestName);
  ASSERT_TRUE(Until([&] { return other->Got("SendJoinRoom Ann;" + cleaned); }));
  EXPECT_EQ(Modules::listNamePlayer, StringList({"Ann", cleaned}));
}

TEST_F(OnlineRoomTest, TheJoinerAsksToBeAddedAndTakesTheMastersRosterWithinBounds) {
  GameJoinsTheRoom();
  ASSERT_TRUE(Until([&] { return other->Got("AskJoinRoom Ann"); }));

  struct Case {
    std::string roster;
    StringList expected;
  };
  const Case cases[] = {
      {"Bob;Ann", {"Bob", "Ann"}},
      {";", {"", ""}},                        // two players without names
      {"Bob;Ann;Eve;Mallory", {"Bob", "Ann"}},  // a room holds two
      {"B\x7f\x02ob;\xff\xfe" "Ann", {"Bob", "Ann"}},
  };
  for (const Case& c : cases) {
    other->Call("SendJoinRoom", RpcTarget::Others, {c.roster});
    ASSERT_TRUE(Until([&] { return Modules::listNamePlayer == c.expected; })) << c.roster;
  }
  // Too long to be a roster, or no text at all: ignored.
  const int ignored = manager->facts().callsIgnored;
  other->Call("SendJoinRoom", RpcTarget::Others, {std::string(NetworkMagnager::kLongestRoster + 1, 'a')});
  other->Call("SendJoinRoom", RpcTarget::Others, {std::vector<uint8_t>{1, 2, 3}});
  // Only the master takes in an ask.
  other->Call("AskJoinRoom", RpcTarget::Others, {std::string("Eve")});
  ASSERT_TRUE(Until([&] { return manager->facts().callsIgnored == ignored + 3; }));
  EXPECT_EQ(Modules::listNamePlayer, StringList({"Bob", "Ann"}));
}

TEST_F(OnlineRoomTest, AKickNamingSomeoneElseOrSentToTheMasterIsIgnored) {
  GameJoinsTheRoom();
  other->Call("SendJoinRoom", RpcTarget::Others, {std::string("Bob;Ann")});
  other->Call("SendKickPlayer", RpcTarget::Others, {std::string("Eve")});
  RunFor(0.3);
  EXPECT_TRUE(Game().IsInRoom());

  other->Call("SendKickPlayer", RpcTarget::Others, {std::string("Ann")});
  ASSERT_TRUE(Until([&] { return Game().IsInLobby() && !Game().IsInRoom(); }));
  EXPECT_TRUE(Modules::listNamePlayer.empty());
  ASSERT_TRUE(Until([&] { return other->mp.IsInRoom() && other->mp.RoomPlayerCount() == 1; }));

  // The master's own name from the other side does not send the master away.
  other->mp.LeaveRoom();
  ASSERT_TRUE(Until([&] { return other->mp.IsInLobby() && !other->mp.IsInRoom(); }));
  manager->RoomRequestedBy(NetworkMagnager::Asker::lobby);
  ASSERT_TRUE(Game().CreateRoom("again", 2));
  ASSERT_TRUE(Until([&] { return Game().IsInRoom(); }));
  ASSERT_TRUE(Until([&] { return other->mp.JoinRoom("again"); }, 2));
  ASSERT_TRUE(Until([&] { return Game().RoomPlayerCount() == 2; }));
  other->Call("SendKickPlayer", RpcTarget::Others, {std::string("Ann")});
  RunFor(0.3);
  EXPECT_TRUE(Game().IsInRoom());
}

TEST_F(OnlineRoomTest, TheMastersStartMakesBothLiveViewsAndStartsTheRun) {
  RaceAsMaster();

  // Step 1 made the master's writer and closed the room; step 3 went to both.
  ASSERT_NE(manager->syncWrite, nullptr);
  EXPECT_EQ(manager->syncWrite->name, "PreSyncServer");
  auto* writer = manager->syncWrite->GetComponent<SendViewEnemyNew>();
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(writer->isWriting);
  ASSERT_NE(manager->syncRead, nullptr);
  EXPECT_EQ(manager->syncRead->name, "PreSyncClient(Clone)");
  EXPECT_FALSE(manager->syncRead->GetComponent<SendViewEnemyNew>()->isWriting);
  ASSERT_TRUE(Until([&] { return other->Got("SendStartGame"); }));
  ASSERT_TRUE(Until([&] { return Modules::statusGame != StatusGame::menu; }));
  EXPECT_TRUE(manager->cameraRender->enabled());
  EXPECT_EQ(manager->facts().racesStarted, 1);
  EXPECT_EQ(manager->facts().lastOpponent, "Bob");
  EXPECT_TRUE(ScreenStack::Current()->Empty());

  // A start asked again, or a late step, changes nothing.
  manager->StartGame();
  other->Call("SendSyncClient", RpcTarget::MasterClient);
  RunFor(0.3);
  EXPECT_EQ(manager->facts().racesStarted, 1);
  EXPECT_EQ(std::count(other->calls.begin(), other->calls.end(), "SendSyncServer"), 1);
}

TEST_F(OnlineRoomTest, TheOtherDeviceAnswersTheStepsInTurnAndIgnoresThemOutOfTurn) {
  GameJoinsTheRoom();
  other->Call("SendJoinRoom", RpcTarget::Others, {std::string("Bob;Ann")});
  ASSERT_TRUE(Until([&] { return Modules::listNamePlayer.size() == 2; }));

  // Not the master: its own start does nothing; a start before the first step is ignored.
  manager->StartGame();
  other->Call("SendStartGame", RpcTarget::All);
  other->Call("SendSyncClient", RpcTarget::All);
  RunFor(0.3);
  EXPECT_FALSE(other->Got("SendSyncServer"));
  EXPECT_FALSE(Modules::startViewOnline);
  EXPECT_EQ(Modules::statusGame, StatusGame::menu);
  EXPECT_GE(manager->facts().callsIgnored, 2);

  other->calls.clear();
  world->MakeCurrent();
  ASSERT_NE(other->mp.Instantiate("PreSyncServer"), nullptr);
  other->Call("SendSyncServer", RpcTarget::Others);
  ASSERT_TRUE(Until([&] { return other->Got("SendSyncClient"); }));
  ASSERT_NE(manager->syncRead, nullptr);
  EXPECT_EQ(manager->syncRead->name, "PreSyncServer(Clone)");
  ASSERT_NE(manager->syncWrite, nullptr);
  EXPECT_EQ(manager->syncWrite->name, "PreSyncClient");
  EXPECT_FALSE(Modules::startViewOnline);
  other->Call("SendStartGame", RpcTarget::All);
  ASSERT_TRUE(Until([&] { return Modules::startViewOnline; }));
  EXPECT_EQ(manager->facts().lastOpponent, "Bob");
}

TEST_F(OnlineRoomTest, AnAvatarIsShownOnlyWhenItDecodesWithinItsBounds) {
  GameJoinsTheRoom();
  struct Case {
    const char* what;
    RpcArgs args;
  };
  const Case dropped[] = {
      {"no picture", {std::vector<uint8_t>{'J', 'P', 'E', 'G'}}},
      {"larger than an avatar may be", {JpegOf(300, 300)}},
      {"half a picture", {[] {
         auto b = JpegOf(64, 64);
         b.resize(b.size() / 2);
         return b;
       }()}},
  };
  for (const Case& c : dropped) {
    const int before = manager->facts().avatarsDropped;
    other->Call("SendSyncAvatar", RpcTarget::Others, c.args);
    ASSERT_TRUE(Until([&] { return manager->facts().avatarsDropped == before + 1; })) << c.what;
    EXPECT_EQ(Modules::fbEnemyAvatar, vg::kNoTexture) << c.what;
  }
  other->Call("SendSyncAvatar", RpcTarget::Others, {std::string("text, not bytes")});
  other->Call("SendSyncAvatar", RpcTarget::Others, {JpegOf(64, 64)});
  ASSERT_TRUE(Until([&] { return Modules::fbEnemyAvatar != vg::kNoTexture; }));
  const vg::TextureEntry* shown = vg::TextureRegistry::Get().Find(Modules::fbEnemyAvatar);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->image.width, 64);
  EXPECT_EQ(manager->facts().avatarsReceived, 1);

  // This device sends its own: none yet, then a picture.
  manager->SyncAvatar();
  ASSERT_TRUE(Until([&] { return other->Got("SendNullAvatar"); }));
  vg::Image mine(128, 128, 4);
  for (size_t i = 0; i < mine.pixels.size(); ++i) mine.pixels[i] = static_cast<uint8_t>(i);
  Modules::fbMyAvatar = vg::TextureRegistry::Get().Create(mine);
  manager->SyncAvatar();
  ASSERT_TRUE(Until([&] { return other->Got("SendSyncAvatar"); }));
  vg::Image received;
  ASSERT_TRUE(vg::JpegCodec().Decode(other->lastBytes.data(), other->lastBytes.size(), 128, 128, received));
  EXPECT_EQ(received.width, 128);
}

TEST_F(OnlineRoomTest, TheOpponentLeavingDuringTheCountdownClosesTheSearchWithoutAVerdict) {
  BothInTheLobby();
  ASSERT_TRUE(other->mp.CreateRoom("", 2));
  ASSERT_TRUE(Until([&] { return other->mp.IsInRoom(); }));
  ScreenStack::Current()->Open("FindOpponent");
  auto* finder = ScreenStack::Current()->Find<MessageFindOpponent>("FindOpponent");
  ASSERT_TRUE(Until([&] { return Game().IsInRoom() && finder->numLoading->gameObject()->activeSelf(); }));
  // The full room swaps avatars.
  ASSERT_TRUE(Until([&] { return other->Got("AskJoinRoom Ann") && other->Got("SendNullAvatar"); }));

  other->mp.LeaveRoom();
  ASSERT_TRUE(Until([&] { return Game().IsInLobby() && !Game().IsInRoom(); }));
  EXPECT_FALSE(finder->isOpen());
  EXPECT_TRUE(manager->facts().verdicts.empty());
  EXPECT_EQ(Modules::winNow, 0);
  RunFor(3.5);  // the countdown was stopped with the dialog: no start follows
  EXPECT_EQ(Modules::statusGame, StatusGame::menu);
}

TEST_F(OnlineRoomTest, AClosedSearchLeavesTheRoomItStillGets) {
  BothInTheLobby();
  ASSERT_TRUE(other->mp.CreateRoom("", 2));
  ASSERT_TRUE(Until([&] { return other->mp.IsInRoom() && !Game().RoomList().empty(); }));
  ScreenStack::Current()->Open("FindOpponent");
  auto* finder = ScreenStack::Current()->Find<MessageFindOpponent>("FindOpponent");
  // The random join is on its way when the player closes the dialog.
  ASSERT_TRUE(Until([&] { return finder->randomRoom; }));
  finder->ButtonCloseBox();
  EXPECT_TRUE(finder->isClose);
  ASSERT_TRUE(Until([&] { return other->mp.RoomPlayerCount() == 1 && !Game().IsInRoom() && Game().IsInLobby(); }));
  RunFor(0.5);
  EXPECT_FALSE(Game().IsInRoom());

  // Opened again: one new random join, into the other player's room.
  ScreenStack::Current()->Open("FindOpponent");
  EXPECT_FALSE(finder->isClose);
  ASSERT_TRUE(Until([&] { return Game().IsInRoom() && other->mp.RoomPlayerCount() == 2; }));
}

TEST_F(OnlineRoomTest, TheOpponentLeavingTheRaceIsAWinCountedOnceAndTheResultFollows) {
  RaceAsMaster();
  ASSERT_TRUE(Until([&] { return Modules::statusGame == StatusGame::play; }));

  other->mp.LeaveRoom();
  ASSERT_TRUE(Until([&] { return Modules::winNow == 1; }));
  EXPECT_EQ(Modules::loseNow, 0);
  EXPECT_EQ(Modules::totalWin, 1);
  EXPECT_EQ(manager->facts().verdicts, (std::vector<std::string>{"win"}));
  // This device leaves too; the room's end is no second verdict.
  ASSERT_TRUE(Until([&] { return Game().IsInLobby() && !Game().IsInRoom(); }));
  EXPECT_EQ(manager->syncWrite, nullptr);
  EXPECT_FALSE(manager->cameraRender->enabled());
  RunFor(0.5);
  EXPECT_EQ(Modules::loseNow, 0);

  // The verdict plays out, then the run stops and the result takes over.
  ASSERT_TRUE(Until([&] { return IsShown("RaceResult"); }, 6));
  EXPECT_FALSE(Modules::startViewOnline);
  EXPECT_TRUE(Modules::parentResultOnline->activeSelf());
  EXPECT_EQ(manager->facts().verdicts.size(), 1u);
}

TEST_F(OnlineRoomTest, ASearchWhoseLinkIsLostAsksForItAgainAndWaitsInANewRoom) {
  ScreenStack::Current()->Open("FindOpponent");
  auto* finder = ScreenStack::Current()->Find<MessageFindOpponent>("FindOpponent");
  ASSERT_TRUE(Until([&] { return Game().IsInRoom(); }));
  const uint16_t port = rooms->port();
  rooms.reset();  // the service is gone without a word
  ASSERT_TRUE(Until([&] { return !Game().IsConnected(); }, 6));
  // The service back on the same port: the open search connects again and makes a room.
  rooms = std::make_unique<testsupport::RoomsProcess>(
      std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port), "--peer-timeout", "1500"});
  ASSERT_EQ(rooms->port(), port) << rooms->log();
  ASSERT_TRUE(Until([&] { return Game().IsInRoom(); }, 10));
  EXPECT_TRUE(finder->isOpen());
  EXPECT_EQ(Modules::failNow, 0) << "no race was on";
}

TEST_F(OnlineRoomTest, ALostLinkDuringTheRaceCountsAFailureAndALoss) {
  RaceAsMaster();
  rooms.reset();  // the service is gone without a word
  ASSERT_TRUE(Until([&] { return Modules::failNow == 1; }, 6));
  EXPECT_EQ(Modules::loseNow, 1);
  EXPECT_EQ(Modules::winNow, 0);
  EXPECT_EQ(manager->facts().verdicts, (std::vector<std::string>{"lose"}));
}

TEST_F(OnlineRoomTest, ACrashLeavesTheRoomAndLosesAFallEndsTheRaceWithoutAVerdict) {
  RaceAsMaster();
  ASSERT_TRUE(Until([&] { return Modules::statusGame == StatusGame::play; }));
  Modules::statusGame = StatusGame::over;
  Publish(events::CrashSettled{});
  ASSERT_TRUE(Until([&] { return !Game().IsInRoom(); }));
  ASSERT_TRUE(Until([&] { return std::count(other->events.begin(), other->events.end(), "otherPlayerLeft") == 1; }));
  EXPECT_EQ(Modules::loseNow, 1);
  EXPECT_FALSE(IsShown("SaveMe"));  // a race offers no continue

  // The next race ends by a fall off the track: no verdict, the room is kept.
  ASSERT_TRUE(Until([&] { return IsShown("RaceResult"); }, 6));
  Modules::loseNow = 0;
  ScreenStack::Current()->CloseAll();
  page->ResetGame();
  other->mp.LeaveRoom();
  ASSERT_TRUE(Until([&] { return other->mp.IsInLobby() && !other->mp.IsInRoom(); }));
  RaceAsMaster();
  ASSERT_TRUE(Until([&] { return Modules::statusGame == StatusGame::play; }));
  Modules::startViewOnline = false;
  Modules::statusGame = StatusGame::over;
  Publish(events::FellOffTrack{});
  RunFor(0.3);
  EXPECT_TRUE(Game().IsInRoom());
  EXPECT_EQ(manager->syncWrite, nullptr);
  EXPECT_EQ(Modules::loseNow, 0);
  EXPECT_EQ(Modules::winNow, 0);
}

}  // namespace
}  // namespace velgrim
