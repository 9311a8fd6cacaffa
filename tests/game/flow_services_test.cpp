// The offline adapters of the social network and the multiplayer service: nothing logs in or
// connects, every answer comes on a later pump with a clear error, and bad replies are refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/services/multiplayer_service.h"
#include "game/services/social_network.h"

namespace velgrim {
namespace {

TEST(FlowServices, OfflineSocialNetworkAnswersOnTheNextPumpAndNeverLogsIn) {
  OfflineSocialNetwork sdk;
  bool ready = false;
  // The step captures locals by reference and is kept after the call returns, so those locals must
  // still be alive when Pump runs it.
  sdk.Init([&] { ready = true; });
  EXPECT_TRUE(sdk.IsInitialized());
  EXPECT_FALSE(ready);  // result steps never run inside the call

  LoginResult login{"unset", false};
  sdk.LogInWithReadPermissions({"user_friends", "public_profile", "email"}, [&](const LoginResult& r) { login = r; });
  GraphResult graphResult;
  sdk.GraphRequest(graph::kFriendsScores, GraphMethod::Get, {}, [&](const GraphResult& r) { graphResult = r; });
  ShareResult share;
  sdk.ShareLink({"http://127.0.0.1/", "t", "d", "http://127.0.0.1/i.png"}, [&](const ShareResult& r) { share = r; });
  sdk.AppRequest({"come", "Invite", 100, ""}, {});  // a plain invitation: no result step
  // Five calls but four steps: Init, login, graph request and share each wait with one, while the
  // invitation's empty callback adds nothing to the queue.
  EXPECT_EQ(sdk.pendingCount(), 4u);

  sdk.Pump();
  EXPECT_TRUE(ready);
  EXPECT_FALSE(login.error.empty());
  EXPECT_FALSE(graphResult.ok());
  EXPECT_FALSE(share.shared());
  EXPECT_FALSE(sdk.IsLoggedIn());
  EXPECT_TRUE(sdk.CurrentUserId().empty());
  EXPECT_EQ(sdk.pendingCount(), 0u);
}

TEST(FlowServices, StepsQueuedByAStepRunAtTheFollowingPump) {
  OfflineSocialNetwork sdk;
  int calls = 0;
  // The step queues another one while Pump is running it. A pump that kept going until the queue
  // was empty would bring calls to 2 at once; the count of 1 after the first pump shows that it
  // leaves newly queued steps for the next.
  sdk.Init([&] {
    ++calls;
    sdk.GraphRequest(graph::kFirstName, GraphMethod::Get, {}, [&](const GraphResult&) { ++calls; });
  });
  sdk.Pump();
  EXPECT_EQ(calls, 1);
  sdk.Pump();
  EXPECT_EQ(calls, 2);
}

TEST(FlowServices, GraphPathsAndTheJsonReader) {
  EXPECT_EQ(graph::UserScores("42"), "/42/scores");
  EXPECT_EQ(graph::FriendPicture("7"), "/7/picture?g&width=128&height=128");
  nlohmann::json out = 5;
  EXPECT_TRUE(ReadGraphJson(R"({"to":"1,2"})", out));
  EXPECT_EQ(out["to"], "1,2");
  // Empty text, a cut-off object, plain form text and bytes that are not UTF-8 all return false
  // and leave the target at 5, so a caller keeps its former value after a bad reply.
  for (const char* bad : {"", "{", "to=1", "\xff\xfe"}) {
    nlohmann::json kept = 5;
    EXPECT_FALSE(ReadGraphJson(bad, kept)) << bad;
    EXPECT_EQ(kept, 5);
  }
}

TEST(FlowServices, OfflineMultiplayerRefusesRoomsAndReportsTheConnectionLost) {
  OfflineMultiplayer service;
  int disconnected = 0, randomFailed = 0, connected = 0;
  // The handlers are set before Connect, so an event raised inside that call would be counted and
  // break the zero check that follows it.
  service.events.disconnected = [&] { ++disconnected; };
  service.events.randomJoinFailed = [&] { ++randomFailed; };
  service.events.connected = [&] { ++connected; };

  EXPECT_TRUE(service.Connect(kGameVersion));
  EXPECT_EQ(disconnected, 0);
  service.Pump();
  EXPECT_EQ(disconnected, 1);
  EXPECT_EQ(connected, 0);
  EXPECT_FALSE(service.IsConnected() || service.IsInLobby() || service.IsInRoom());

  // Creating or joining a named room is refused straight away by the return value, whereas a
  // random join is accepted and its failure comes as an event on the next pump.
  EXPECT_FALSE(service.CreateRoom("", 2));
  EXPECT_FALSE(service.JoinRoom("room"));
  EXPECT_TRUE(service.JoinRandomRoom());
  service.Pump();
  EXPECT_EQ(randomFailed, 1);
  EXPECT_TRUE(service.RoomList().empty());
  EXPECT_EQ(service.Instantiate("NetworkPlayer"), nullptr);
  EXPECT_EQ(service.Ping(), -1);
}

TEST(FlowServices, TheServiceSlotsFallBackToOffline) {
  InstallSocialNetwork(nullptr);
  InstallMultiplayer(nullptr);
  // A pointer cast yields null for any other adapter type, so the check fails cleanly where a
  // reference cast would throw.
  EXPECT_NE(dynamic_cast<OfflineSocialNetwork*>(&SocialNetwork()), nullptr);
  EXPECT_NE(dynamic_cast<OfflineMultiplayer*>(&Multiplayer()), nullptr);
}

TEST(FlowServices, ObservedStreamReadsInOrderAndRunsDryWithAnEmptyText) {
  ObservedStream s;
  s.SendNext(std::string("a"));
  s.SendNext(std::vector<uint8_t>{1, 2});
  EXPECT_EQ(std::get<std::string>(s.ReceiveNext()), "a");
  EXPECT_EQ(std::get<std::vector<uint8_t>>(s.ReceiveNext()).size(), 2u);
  EXPECT_FALSE(s.HasNext());
  // Past the end the stream gives an empty string, so std::get for bytes would throw there; a
  // reader expecting bytes has to ask HasNext first.
  EXPECT_EQ(std::get<std::string>(s.ReceiveNext()), "");
}

}  // namespace
}  // namespace velgrim
