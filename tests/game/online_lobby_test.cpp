// The manual way into a race against the real room service: the lobby lists at most 10 open
// rooms, refuses blank names with a red placeholder, makes and joins rooms by name with the
// room dialog over it, and says why a request came to nothing; the room dialog shows the fill
// and the competitor and gives the master its kick and start; its ranking posts the race
// counters and lists the online-race board once the post is accepted.
#include <gtest/gtest.h>

#include "engine/net/web_request.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "game/online/message_network.h"
#include "game/online/message_room.h"
#include "game/state/profile.h"
#include "game/ui/helpers/widget_helpers.h"
#include "game/ui/screens/screen_stack.h"
#include "online_fixture.h"
#include "game/scores/score_service_client.h"
#include "support/http_responder.h"

namespace velgrim {
namespace {

class OnlineLobbyTest : public OnlineTest {
 protected:
  void SetUp() override {
    roomsArgs.insert(roomsArgs.end(), {"--rooms-per-address", "0"});
    OnlineTest::SetUp();
    ScreenStack::Current()->Open("Lobby");
    lobby = ScreenStack::Current()->Find<MessageNetwork>("Lobby");
    room = ScreenStack::Current()->Find<MessageRoom>("Room");
    ASSERT_TRUE(lobby && room);
    ASSERT_TRUE(Until([&] { return Game().IsInLobby() && Shown(lobby->contentFullA); }));
  }
  std::string Message() const { return Shown(lobby->quickMessageBox) ? lobby->textContentMessage->text() : ""; }

  MessageNetwork* lobby = nullptr;
  MessageRoom* room = nullptr;
};

TEST_F(OnlineLobbyTest, TwelveOpenRoomsShowAsTheFirstTen) {
  std::vector<std::unique_ptr<OtherPlayer>> hosts;
  for (int i = 0; i < 12; ++i) {
    hosts.push_back(std::make_unique<OtherPlayer>(rooms->port(), "Host"));
    ASSERT_TRUE(hosts.back()->mp.Connect(kGameVersion));
  }
  auto pumpHosts = [&] {
    for (auto& h : hosts) h->mp.Pump();
  };
  ASSERT_TRUE(Until([&] {
    pumpHosts();
    return std::all_of(hosts.begin(), hosts.end(), [](auto& h) { return h->mp.IsInLobby(); });
  }));
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(hosts[i]->mp.CreateRoom("room" + std::to_string(i), 2));
  ASSERT_TRUE(Until([&] {
    pumpHosts();
    return Game().RoomList().size() == 12 && lobby->roomsListed() == 10;
  }, 8));
  // In the service's order (the oldest first), with the fill of each.
  const std::vector<vg::Object*>& rows = lobby->contentListRoom->rows();
  ASSERT_EQ(rows.size(), 10u);
  const std::vector<RoomInfo> listed = Game().RoomList();
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(TextOfObject(rows[i]->FindChildByName("Name")), listed[i].name);
    EXPECT_EQ(TextOfObject(rows[i]->FindChildByName("Member")), "1/2");
  }

  // Pressing an entry joins that room; the room dialog opens over the lobby.
  rows[3]->GetComponent<ButtonRoom>()->ClickButton();
  ASSERT_TRUE(Until([&] {
    pumpHosts();
    return IsShown("Room") && Game().IsInRoom();
  }));
  EXPECT_EQ(Game().RoomName(), listed[3].name);
  EXPECT_TRUE(IsShown("Lobby"));
}

TEST_F(OnlineLobbyTest, ABlankNameIsRefusedWithARedPlaceholderForASecond) {
  const vg::Color origin = lobby->inputNamePlay->placeholder->color;
  lobby->inputNamePlay->SetText("    ");
  lobby->ButtonCreateRoom();
  lobby->ButtonJoinRandom();
  EXPECT_EQ(lobby->inputNamePlay->placeholder->color, (vg::Color{1, 0, 0, 1}));
  EXPECT_EQ(lobby->inputNamePlay->text(), "");
  RunFor(0.2);
  EXPECT_FALSE(Game().IsInRoom());
  EXPECT_EQ(Modules::namePlayOnline, "Ann");
  RunSeconds(1.1f);
  EXPECT_EQ(lobby->inputNamePlay->placeholder->color, origin);

  // A good name with a blank room name: the name is kept, the room is refused.
  lobby->inputNamePlay->SetText("  Zoe;  ");
  lobby->inputNameRoom->SetText("");
  lobby->ButtonCreateRoom();
  EXPECT_EQ(Modules::namePlayOnline, "Zoe");
  EXPECT_EQ(lobby->inputNameRoom->placeholder->color, (vg::Color{1, 0, 0, 1}));
  Restart();
  EXPECT_EQ(Modules::namePlayOnline, "Zoe");
}

TEST_F(OnlineLobbyTest, ARoomMadeByNameFillsAndItsMasterCanKickAndStart) {
  lobby->inputNameRoom->SetText("Derby");
  lobby->ButtonCreateRoom();
  ASSERT_TRUE(Until([&] { return IsShown("Room"); }));
  EXPECT_EQ(room->textTitleMessage->text(), "Derby (1/2)");
  EXPECT_EQ(room->nameCompetitor->text(), "COMPETITOR");
  EXPECT_FALSE(room->butStart->gameObject()->GetComponent<vg::ui::Button>()->interactable);

  ASSERT_TRUE(other->mp.Connect(kGameVersion));
  ASSERT_TRUE(Until([&] { return other->mp.IsInLobby() && !other->mp.RoomList().empty(); }));
  ASSERT_TRUE(other->mp.JoinRoom("Derby"));
  ASSERT_TRUE(Until([&] { return other->mp.IsInRoom(); }));
  other->Call("AskJoinRoom", RpcTarget::MasterClient, {std::string("Bob")});
  ASSERT_TRUE(Until([&] { return room->textTitleMessage->text() == "Derby (2/2)"; }));
  EXPECT_EQ(room->nameCompetitor->text(), "Bob");
  EXPECT_TRUE(room->butKick->gameObject()->GetComponent<vg::ui::Button>()->interactable);
  EXPECT_TRUE(room->butStart->gameObject()->GetComponent<vg::ui::Button>()->interactable);
  ASSERT_TRUE(Until([&] { return other->Got("SendNullAvatar"); }));  // the full room swaps avatars

  room->ButtonKick();
  ASSERT_TRUE(Until([&] { return other->Got("SendKickPlayer Bob"); }));
  room->ButtonStart();
  ASSERT_TRUE(Until([&] { return other->Got("SendSyncServer"); }));

  // The close button leaves the room; the dialog goes when the service says so.
  room->ButtonClose();
  ASSERT_TRUE(Until([&] { return !IsShown("Room") && Game().IsInLobby() && !Game().IsInRoom(); }));
  EXPECT_TRUE(IsShown("Lobby"));
}

TEST_F(OnlineLobbyTest, ARequestThatComesToNothingSaysWhy) {
  // No open room for a random join: the service says so after the request.
  lobby->ButtonJoinRandom();
  ASSERT_TRUE(Until([&] { return !Message().empty(); }));
  EXPECT_EQ(Message(), "No room is found at this time, please create a new room!");
  RunSeconds(1.1f);
  EXPECT_EQ(Message(), "");

  // A name the lobby lists is refused at once.
  ASSERT_TRUE(other->mp.Connect(kGameVersion));
  ASSERT_TRUE(Until([&] { return other->mp.IsInLobby(); }));
  ASSERT_TRUE(other->mp.CreateRoom("Taken", 2));
  ASSERT_TRUE(Until([&] { return !Game().RoomList().empty(); }));
  lobby->inputNameRoom->SetText("Taken");
  lobby->ButtonCreateRoom();
  EXPECT_EQ(Message(), "Room name already exists, please enter another name!");

  // A room that has closed for its race.
  ASSERT_TRUE(Until([&] { return other->mp.IsInRoom(); }));
  other->mp.CloseRoom();
  RunFor(0.3);
  lobby->ButtonJoinSelect("Taken");
  ASSERT_TRUE(Until([&] { return Message() == "The race was started in this room, please choose another room!"; }));
  EXPECT_FALSE(Game().IsInRoom());
}

struct RankingCase {
  const char* label;
  const char* post;   // the score server's answer to the post
  const char* board;  // and to the board's request
  std::vector<std::vector<std::string>> rows;  // rank, name, wins as listed; none: still loading
  int winNowAfter;
};

TEST_F(OnlineLobbyTest, TheRankingPostsTheRaceCountersAndListsTheBoardOnceAccepted) {
  const RankingCase cases[] = {
      {"accepted", "Done", "Bo;Null;3\nAda;http://a/b.png;1\n", {{"1", "Bo", "3"}, {"2", "Ada", "1"}}, 0},
      {"no board", "Done", "null", {}, 0},
      {"refused", "Refused: wrong secret", "Bo;Null;3\n", {}, 2},
  };
  world->AddSubsystem<vg::WebClientPump>();
  for (const RankingCase& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::Responder server({{testsupport::HttpReply(200, c.post)}, {testsupport::HttpReply(200, c.board)}});
    SetScoreServerBase(server.base());
    Modules::winNow = 2;
    Modules::loseNow = 1;
    lobby->ButtonRanking();
    ASSERT_TRUE(Until([&] { return server.count() >= (c.winNowAfter ? 1u : 2u); }, 5));
    RunFor(0.3);
    ASSERT_GE(server.count(), 1u);
    const std::string post = server.body(0);
    EXPECT_NE(post.find("win=2"), std::string::npos) << post;
    EXPECT_NE(post.find("lose=1"), std::string::npos) << post;
    EXPECT_EQ(Modules::winNow, c.winNowAfter);
    EXPECT_EQ(server.count(), c.winNowAfter ? 1u : 2u) << "the board only after an accepted post";
    EXPECT_EQ(Shown(lobby->contentFullB), !c.rows.empty());
    EXPECT_EQ(Shown(lobby->loadingTextB), c.rows.empty());
    if (c.rows.empty()) continue;
    const std::vector<vg::Object*>& rows = lobby->contentListRanking->rows();
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(TextOfObject(rows[i]->FindChildByName("Index")), c.rows[i][0]);
      EXPECT_EQ(TextOfObject(rows[i]->FindChildByName("Name")), c.rows[i][1]);
      EXPECT_EQ(TextOfObject(rows[i]->FindChildByName("Score")), c.rows[i][2]);
    }
  }
}

}  // namespace
}  // namespace velgrim
