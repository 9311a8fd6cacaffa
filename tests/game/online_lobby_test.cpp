// The manual way into a race against the real room service: the lobby lists at most 10 open
// rooms, refuses blank names with a red placeholder, makes and joins rooms by name with the
// room dialog over it, and says why a request came to nothing; the room dialog shows the fill
// and the competitor and gives the master its kick and start.
#include <gtest/gtest.h>

#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "game/online/message_network.h"
#include "game/online/message_room.h"
#include "game/state/profile.h"
#include "game/ui/helpers/widget_helpers.h"
#include "game/ui/screens/screen_stack.h"
#include "online_fixture.h"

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

}  // namespace
}  // namespace velgrim
