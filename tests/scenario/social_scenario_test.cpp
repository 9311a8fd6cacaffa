// The social network through the real game against velgrim-server on loopback, with two
// players' data folders: both log in on the login screen (the bonus once), become friends by
// code (one enters the other's code, the other accepts), one invites four friends from the
// invitation screen (paid per friend) and shares (the reward hero once; a second share skips
// the prompt and unlocks nothing more); then each plays a run with the other as its rival (the
// best kept on the network is the higher of the stored and the local one) and sees the other
// on the friends tab.
//
// Three more friends are other devices that speak to the server directly, and the test
// accepts their requests as the first player over HTTP with that player's device proof, read
// from its data folder. Steps that wait for the server leave a few hundred frames: headless
// frames take well under a millisecond, loopback replies a few.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/device/device.h"
#include "flow_scenario.h"
#include "game/scores/score_service_client.h"
#include "game/scores_fixture.h"
#include "game/services/graph_social_network.h"

namespace {

using nlohmann::json;
using velgrim::Modules;

class SocialScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    // One player posts more than the per-account budget allows in a minute here.
    server = std::make_unique<velgrim::scorestest::ServerProcess>(
        out.file("server.db"), std::vector<std::string>{"--quiet", "--rate-device", "0"});
    ASSERT_TRUE(server->error().empty()) << server->error();
    for (scenario::TempDir* dir : {&a, &b})
      scenario::PrepareData(*dir, [] {
        Modules::gameGuide = "NO";
        Modules::bonusFirst = 1;
        Modules::clickRate = 1;
        velgrim::SaveProfile(Modules::gameGuide, Modules::bonusFirst, Modules::clickRate);
      });
  }

  // One start of the game on dir with an input script, opening `open` once the main page shows.
  json Start(const scenario::TempDir& dir, const std::string& open, const std::string& script, int frames,
             std::vector<std::string> extra = {}) {
    const std::string n = std::to_string(++starts);
    const std::string dump = out.file("dump" + n + ".json");
    std::vector<std::string> args = {"--headless", "--seed", "7", "--data-dir", dir.str(), "--score-server",
                                     server->base(), "--frames", std::to_string(frames), "--dump-state", dump,
                                     "--script", scenario::WriteScript(out, "script" + n + ".txt", script)};
    if (!open.empty()) args.insert(args.end(), {"--open", open});
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = scenario::RunProgram("velgrim", args,
                                  "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy HOME=" + home.str() +
                                      " XDG_CONFIG_HOME=" + home.file("config"));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return json::parse(scenario::ReadFile(dump), nullptr, false);
  }

  // A device's account over plain HTTP: its token.
  std::string HttpLogin(const std::string& idUser, const std::string& secret) {
    auto r = Await(vg::WebRequest::PostForm(server->base() + "graph/login", {{"idUser", idUser}, {"secret", secret}}));
    auto login = velgrim::ParseGraphLogin(r->text());
    EXPECT_TRUE(login) << r->text();
    return login ? login->token : std::string();
  }
  std::shared_ptr<vg::WebRequest> Post(const std::string& token, const std::string& path, vg::FormFields form) {
    return Await(vg::WebRequest::PostForm(server->base() + "graph/" + path, form, {"Authorization: Bearer " + token}));
  }
  int StoredScore(const std::string& token, const std::string& id) {
    auto r = Await(vg::WebRequest::Get(server->base() + "graph/" + id + "/scores", {"Authorization: Bearer " + token}));
    json data = json::parse(r->text(), nullptr, false)["data"];
    return data.empty() ? -1 : data[0]["score"].get<int>();
  }
  std::shared_ptr<vg::WebRequest> Await(std::shared_ptr<vg::WebRequest> r) {
    loop.RunUntil([&] { return r->IsDone(); });
    return r;
  }

  // The device proof the game keeps in a data folder.
  static std::pair<std::string, std::string> DeviceOf(const scenario::TempDir& dir) {
    std::string error;
    EXPECT_TRUE(vg::Settings::Open(dir.str(), &error)) << error;
    vg::Device::ForgetIdentifier();
    std::pair<std::string, std::string> proof{vg::Device::UniqueIdentifier(), velgrim::ScoreSecret::Get()};
    vg::Settings::Close();
    vg::Device::ForgetIdentifier();
    return proof;
  }

  scenario::TempDir a, b, out, home;
  std::unique_ptr<velgrim::scorestest::ServerProcess> server;
  velgrim::scorestest::FrameLoop loop;
  int starts = 0;
};

constexpr const char* kLogin =
    "300 click FieldName\n"
    "301 type Mira Lane\n"
    "302 click ButtonAvatar2\n"
    "310 click ButtonLogin\n";

TEST_F(SocialScenario, LoginFriendsByCodeInviteAndShare) {
  // Both log in on the login screen: 10000 coins each.
  json first = Start(a, "Login", kLogin, 700);
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first["totalCoin"], 10000);
  EXPECT_EQ(first["bonusFacebook"], "Yes");
  EXPECT_EQ(first["social"]["loggedIn"], true);
  EXPECT_EQ(first["social"]["name"], "Mira Lane");
  EXPECT_EQ(first["social"]["picture"], true);
  const std::string aId = first["social"]["userId"];
  EXPECT_EQ(first["social"]["avatar"], server->base() + "graph/" + aId + "/picture?g&width=128&height=128");
  EXPECT_EQ(first["flow"]["dialogs"], json::array());

  // A second login (the screen again, by itself) pays nothing; the invitation screen shows the code.
  json again = Start(a, "Login",
                     "300 click ButtonLogin\n"
                     "500 click ButtonInviteFB\n"
                     "520 click ButtonInviteNow\n",
                     900);
  EXPECT_EQ(again["totalCoin"], 10000);
  EXPECT_EQ(again["social"]["logins"], 1);
  EXPECT_EQ(again["flow"]["dialogs"], json::array({"Invite"}));
  const std::string aCode = again["social"]["invite"]["code"];
  ASSERT_EQ(aCode.size(), 8u);

  // B logs in and enters A's code (lower case, as typed).
  std::string lower = aCode;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  json bo = Start(b, "Login",
                  "300 click FieldName\n301 type Bo\n302 click ButtonAvatar4\n310 click ButtonLogin\n"
                  "600 click ButtonInviteFB\n620 click ButtonInviteNow\n"
                  "700 click FieldFriendCode\n701 type " + lower + "\n702 click ButtonAddFriend\n",
                  1000);
  EXPECT_EQ(bo["totalCoin"], 10000);
  EXPECT_EQ(bo["social"]["invite"]["friends"], json::array()) << "a request until A accepts";

  // Three more players ask A by code; A accepts them over HTTP with its own device proof.
  auto [aDevice, aSecret] = DeviceOf(a);
  const std::string aToken = HttpLogin(aDevice, aSecret);
  for (const char* other : {"0123456789abcdef0123456789abcd01", "0123456789abcdef0123456789abcd02",
                            "0123456789abcdef0123456789abcd03"}) {
    const std::string token = HttpLogin(other, std::string(64, 'f'));
    Post(token, "me", {{"first_name", std::string("Friend") + other[31]}});
    auto asked = Post(token, "me/friends", {{"code", aCode}});
    ASSERT_TRUE(asked->ok()) << asked->text();
  }
  auto requests = Await(vg::WebRequest::Get(server->base() + "graph/me/friendrequests", {"Authorization: Bearer " + aToken}));
  json open = json::parse(requests->text());
  ASSERT_EQ(open["data"].size(), 4u) << requests->text();
  for (const json& r : open["data"]) {
    if (r["name"] == "Bo") continue;  // A accepts Bo on the screen
    ASSERT_TRUE(Post(aToken, "me/friends", {{"id", r["id"].get<std::string>()}})->ok());
  }

  // A accepts Bo on the invitation screen, ticks the four friends and invites them: 4 x 300.
  json invited = Start(a, "",
                       "300 click ButtonInviteFB\n"
                       "320 click ButtonInviteNow\n"
                       "500 click ButtonAcceptFriend0\n"
                       "800 click InviteFriend0\n801 click InviteFriend1\n802 click InviteFriend2\n"
                       "803 click InviteFriend3\n"
                       "810 click ButtonInviteSend\n",
                       1200);
  EXPECT_EQ(invited["social"]["invite"]["friends"].size(), 4u) << invited["social"].dump();
  EXPECT_EQ(invited["totalCoin"], 11200);
  EXPECT_EQ(invited["coinMaxInvite"], 3800);
  EXPECT_EQ(invited["social"]["inviteCoinsPaid"], 1200);
  EXPECT_EQ(invited["flow"]["dialogs"], json::array());

  // B now sees A among its friends.
  json boFriends = Start(b, "Invite", "", 600);
  EXPECT_EQ(boFriends["social"]["invite"]["friends"], json::array({"Mira Lane"}));

  // Sharing: the prompt, the share screen, the card and the link; the reward hero once.
  json shared = Start(a, "",
                      "300 click ButtonShareFB\n"
                      "320 click ButtonShareNow\n"
                      "340 click ButtonShare\n",
                      700);
  const json heroes = shared["listHeroUnlock"];
  EXPECT_NE(std::find(heroes.begin(), heroes.end(), "002"), heroes.end()) << heroes.dump();
  EXPECT_EQ(shared["social"]["sharesRewarded"], 1);
  const std::string card = shared["social"]["shareCard"];
  EXPECT_EQ(card.rfind(home.str() + "/Pictures/velgrim-share-", 0), 0u) << card;
  EXPECT_TRUE(std::filesystem::is_regular_file(card));

  // Owned now: the share button goes straight to the share screen, and nothing more is unlocked.
  json sharedAgain = Start(a, "", "300 click ButtonShareFB\n320 click ButtonShare\n", 600);
  EXPECT_EQ(sharedAgain["flow"]["dialogs"], json::array({"Share"}));
  EXPECT_EQ(sharedAgain["social"]["sharesRewarded"], 0);
  EXPECT_EQ(sharedAgain["listHeroUnlock"], heroes);
  EXPECT_EQ(sharedAgain["totalCoin"], 11200);

  // Friends are the rivals now. A keeps 1000 on the network with a local best of 900, Bo 800
  // with a local best of 900: Bo's run posts 900 and has A ahead; A's run keeps 1000 and has Bo.
  auto [bDevice, bSecret] = DeviceOf(b);
  const std::string bToken = HttpLogin(bDevice, bSecret);
  const std::string bId = bo["social"]["userId"];
  ASSERT_TRUE(Post(aToken, "me/scores", {{"score", "1000"}})->ok());
  ASSERT_TRUE(Post(bToken, "me/scores", {{"score", "800"}})->ok());
  for (scenario::TempDir* dir : {&a, &b})
    scenario::PrepareData(*dir, [] {
      Modules::totalScore = 900;
      Modules::countryEnemy = 0;
      velgrim::SaveProfile(Modules::totalScore, Modules::countryEnemy);
    });
  json boRun = Start(b, "", "", 1000, {"--autoplay"});
  EXPECT_EQ(StoredScore(bToken, bId), 900) << "800 stored, 900 local: 900 posted";
  EXPECT_EQ(boRun["fbNameEnemy"], json::array({"Mira"}));
  EXPECT_EQ(boRun["fbHighScore"], json::array({1000}));
  json aRun = Start(a, "", "", 1000, {"--autoplay"});
  EXPECT_EQ(StoredScore(aToken, aId), 1000) << "1000 stored, 900 local: 1000 kept";
  EXPECT_EQ(aRun["fbNameEnemy"], json::array({"Bo"}));
  EXPECT_EQ(aRun["fbHighScore"], json::array({900}));
  for (const json& run : {boRun, aRun}) {
    ASSERT_FALSE(run["scores"]["rivals"]["chased"].empty()) << run["scores"].dump();
    EXPECT_EQ(run["statusGame"], 2) << "still running behind the rival";
  }

  // Each sees the other on the friends tab, best first.
  const json both = json::array({json::array({1, "Mira", "1000"}), json::array({2, "Bo", "900"})});
  for (scenario::TempDir* dir : {&a, &b}) {
    json boards = Start(*dir, "Leaderboards", "300 click ButtonTopFriend\n", 800);
    const json& friends = boards["scores"]["boards"]["friends"];
    EXPECT_EQ(friends["state"], "list") << friends.dump();
    EXPECT_EQ(friends["rows"], both) << friends.dump();
  }
}

}  // namespace
