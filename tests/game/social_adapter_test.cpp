// The social adapter against the real velgrim-server on loopback: a login through the login
// screen proves the device, the profile comes back, a friend made by code (the other device
// speaks to the server directly) sees scores and pictures, invitations and shares are
// recorded, a token that has run out is renewed, and what cannot be done says why.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "game/scores/friends_scores.h"
#include "game/scores/score_service_client.h"
#include "game/services/graph_social_network.h"
#include "game/social/avatar_art.h"
#include "scores_fixture.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

using scorestest::FrameLoop;
using scorestest::ServerProcess;

// Another device's account, driven over plain HTTP.
struct OtherDevice {
  // The token goes into the header of this device's requests, the id names it to friends, and the
  // code is what another player enters to ask for friendship.
  std::string token, id, code;
};

// Joins three parts: the real server, the adapter under test and a frame loop. This device acts
// through the adapter, other devices through plain requests, and the login, invite and share
// screens are replaced by lambdas that answer at once.
class SocialAdapterTest : public StateTest {
 protected:
  void StartServer(std::vector<std::string> extra = {}) {
    extra.push_back("--quiet");
    server.reset();
    // Each start gets a database file of its own, so a second start within a test knows no
    // accounts from the first.
    server = std::make_unique<ServerProcess>(dir / ("server" + std::to_string(++servers) + ".db"), extra);
    ASSERT_TRUE(server->error().empty()) << server->error();
    // The adapter is built anew with the server's address, so its login state starts over too. A
    // failed assertion above returns only from this helper and leaves the previous adapter in
    // place.
    network = std::make_unique<GraphSocialNetwork>(server->base());
  }
  void TearDown() override {
    // The sheets are global and their lambdas hold pointers into this fixture, so they have to go
    // before it does.
    SocialSheets() = {};
    network.reset();
    StateTest::TearDown();
  }

  // Steps frames, pumping the adapter, until done().
  bool Until(const std::function<bool()>& done) {
    return loop.RunUntil([&] {
      // The adapter is pumped before the condition is tested, so a result delivered in this frame
      // is seen in the same frame.
      network->Pump();
      return done();
    });
  }

  // For requests made directly, not through the adapter, which is not pumped here. The request
  // comes back even if it did not finish in time, so callers that care check ok().
  std::shared_ptr<vg::WebRequest> Await(std::shared_ptr<vg::WebRequest> r) {
    loop.RunUntil([&] { return r->IsDone(); });
    return r;
  }

  OtherDevice LogInOther(const std::string& idUser, const std::string& name) {
    // The first login with an id ties it to the secret sent along. The name needs a second
    // request, because that one is authorised by the token this reply brings.
    auto r = Await(vg::WebRequest::PostForm(server->base() + "graph/login",
                                            {{"idUser", idUser}, {"secret", std::string(64, 'd')}}));
    EXPECT_TRUE(r->ok()) << r->text();
    auto login = ParseGraphLogin(r->text());
    // An unreadable reply gives a device with empty fields, and no name is sent for it.
    if (!login) return {};
    OtherDevice o{login->token, login->id, login->inviteCode};
    Await(vg::WebRequest::PostForm(server->base() + "graph/me", {{"first_name", name}}, Auth(o)));
    return o;
  }
  static vg::HeaderLines Auth(const OtherDevice& o) { return {"Authorization: Bearer " + o.token}; }

  // The login screen answers with this profile (nullopt: the player backs out).
  void AnswerLoginWith(std::optional<LoginProfile> profile) {
    // The profile is captured by value because the screen opens long after this call has returned.
    // The lambda finishes before it returns, so the adapter gets its answer while it is still
    // opening the screen.
    SocialSheets().login = [this, profile](LoginSheet sheet) {
      ++loginScreens;
      sheet.finish(profile);
      return true;
    };
  }

  LoginResult LogIn() {
    std::optional<LoginResult> result;
    // The callback may come in a later frame, so the result sits in an optional that stays empty
    // until then.
    network->LogInWithReadPermissions({"user_friends", "public_profile", "email"},
                                      [&](const LoginResult& r) { result = r; });
    EXPECT_TRUE(Until([&] { return result.has_value(); }));
    // If no callback came, the caller gets an error text rather than an empty error, which would
    // read as a successful login.
    return result.value_or(LoginResult{"no answer", false});
  }

  GraphResult Graph(const std::string& path, GraphMethod method = GraphMethod::Get, GraphForm form = {}) {
    std::optional<GraphResult> result;
    // The path, the method and the form are passed on unchanged. As in LogIn, a request that is
    // never answered turns into an error, so ok() is not mistaken for success.
    network->GraphRequest(path, method, form, [&](const GraphResult& r) { result = r; });
    EXPECT_TRUE(Until([&] { return result.has_value(); }));
    return result.value_or(GraphResult{"no answer", {}, nullptr});
  }

  static LoginProfile Mira() {
    return LoginProfile{"Mira Lane", vg::EncodePng(GeneratedAvatar(2))};
  }

  // Members are destroyed in reverse order, so the adapter goes before the server it talks to, and
  // both before the loop.
  FrameLoop loop;
  std::unique_ptr<ServerProcess> server;
  std::unique_ptr<GraphSocialNetwork> network;
  // Counts how often the player was really asked. This is what tells a silent login from one
  // through the screen.
  int loginScreens = 0;
  int servers = 0;
};

TEST_F(SocialAdapterTest, LoginThroughTheScreenSetsNameAndPictureAndAStartLaterLogsInAgain) {
  StartServer();
  EXPECT_FALSE(network->IsLoggedIn());
  AnswerLoginWith(Mira());
  LoginResult r = LogIn();
  // Error and cancelled are separate answers: backing out sets the flag, a refusal fills the text,
  // and success has neither.
  ASSERT_EQ(r.error, "");
  EXPECT_FALSE(r.cancelled);
  ASSERT_TRUE(network->IsLoggedIn());
  const std::string id = network->CurrentUserId();
  EXPECT_EQ(id.size(), 15u);
  EXPECT_EQ(network->InviteCode().size(), 8u);

  GraphResult name = Graph(graph::kFirstName);
  ASSERT_TRUE(name.ok()) << name.error;
  // The whole display name comes back under first_name, not just its first word.
  EXPECT_EQ(nlohmann::json::parse(name.rawText).value("first_name", ""), "Mira Lane");
  GraphResult picture = Graph(graph::kMyPicture);
  ASSERT_TRUE(picture.ok()) << picture.error;
  ASSERT_TRUE(picture.picture);
  EXPECT_EQ(picture.picture->width, 128);

  // A photo goes up as a file field; what is no picture is refused with the server's reason.
  GraphForm photo;
  photo.fileField = "image";
  photo.fileName = "Screenshot.png";
  photo.fileMimeType = "image/png";
  const std::vector<uint8_t> png = vg::EncodePng(GeneratedAvatar(0));
  photo.fileBytes.assign(png.begin(), png.end());
  GraphResult posted = Graph(graph::kUploadPhoto, GraphMethod::Post, photo);
  EXPECT_TRUE(posted.ok()) << posted.error;
  EXPECT_TRUE(nlohmann::json::parse(posted.rawText).contains("id"));
  // Only the bytes change; the name and the image/png type stay. The refusal therefore comes from
  // the content and not from what the form says about it.
  photo.fileBytes.assign({'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
  EXPECT_EQ(Graph(graph::kUploadPhoto, GraphMethod::Post, photo).error, "not a PNG");

  // A later start: ready only after it has logged in again, without the screen.
  network = std::make_unique<GraphSocialNetwork>(server->base());
  bool ready = false;
  network->Init([&] { ready = true; });
  // The callback must not come before the login is done, so the checks below look at the state
  // right after it, without waiting further.
  ASSERT_TRUE(Until([&] { return ready; }));
  EXPECT_TRUE(network->IsLoggedIn());
  // The same device id and stored secret lead back to the same account, even though this adapter
  // object is new.
  EXPECT_EQ(network->CurrentUserId(), id);
  EXPECT_EQ(loginScreens, 1);
  EXPECT_EQ(LogIn().error, "") << "already logged in: success at once";
  EXPECT_EQ(loginScreens, 1);
}

TEST_F(SocialAdapterTest, WhatCannotBeDoneSaysWhy) {
  StartServer();
  // Logged out: every request fails, nothing is sent.
  EXPECT_FALSE(Graph(graph::kFriendsScores).ok());
  std::optional<ShareResult> share;
  network->ShareLink({"http://x/", "t", "d", ""}, [&](const ShareResult& r) { share = r; });
  std::optional<AppRequestResult> invite;
  network->AppRequest({}, [&](const AppRequestResult& r) { invite = r; });
  // Neither call has anything to return, so even a refusal for being logged out has to arrive
  // through the callback. Both are awaited together, in whichever order they come.
  ASSERT_TRUE(Until([&] { return share && invite; }));
  EXPECT_FALSE(share->error.empty());
  EXPECT_FALSE(invite->error.empty());

  // No login screen built; then one the player backs out of.
  EXPECT_FALSE(LogIn().error.empty());
  AnswerLoginWith(std::nullopt);
  LoginResult backedOut = LogIn();
  // Backing out leaves the device logged out and nothing registered for it, which the direct login
  // below depends on.
  EXPECT_TRUE(backedOut.cancelled);
  EXPECT_FALSE(network->IsLoggedIn());

  // A device whose secret the server knows otherwise is refused.
  AnswerLoginWith(Mira());
  // This has to come before the adapter's own login. It ties this device's id to a secret of 64
  // e's, and the adapter then sends the stored one, which does not match.
  auto post = Await(vg::WebRequest::PostForm(server->base() + "graph/login",
                                             {{"idUser", vg::Device::UniqueIdentifier()}, {"secret", std::string(64, 'e')}}));
  ASSERT_TRUE(post->ok());
  LoginResult refused = LogIn();
  EXPECT_EQ(refused.error, "wrong secret");
  // The screen did return a profile here, so a filled-in profile alone does not log anyone in.
  EXPECT_FALSE(network->IsLoggedIn());
}

TEST_F(SocialAdapterTest, FriendsByCodeSeeEachOthersScoresPicturesAndInvitations) {
  StartServer();
  AnswerLoginWith(Mira());
  ASSERT_EQ(LogIn().error, "");
  // Two accounts are needed: one that becomes a friend and one that does not, so that each rule is
  // seen both granting and refusing.
  OtherDevice ann = LogInOther("0123456789abcdef0123456789abcdef", "Ann Marie Brook");
  OtherDevice stranger = LogInOther("fedcba9876543210fedcba9876543210", "Zed");
  Await(vg::WebRequest::PostForm(server->base() + "graph/me/scores", {{"score", "1200"}}, Auth(ann)));
  Await(vg::WebRequest::PostForm(server->base() + "graph/me/scores", {{"score", "5000"}}, Auth(stranger)));

  // This player enters Ann's code: a request until Ann accepts.
  std::optional<FriendAnswer> asked;
  network->AddFriendByCode(ann.code, [&](const FriendAnswer& a) { asked = a; });
  ASSERT_TRUE(Until([&] { return asked.has_value(); }));
  EXPECT_EQ(asked->error, "");
  // An answer without an error that is not yet a friendship means the request is waiting for the
  // other side.
  EXPECT_FALSE(asked->friends);
  EXPECT_EQ(Graph(graph::UserScores(ann.id)).error, "not a friend");
  // Ann accepts by naming this player's id. The same address serves asking and accepting: with a
  // request already waiting, it completes the friendship.
  Await(vg::WebRequest::PostForm(server->base() + "graph/me/friends", {{"id", network->CurrentUserId()}}, Auth(ann)));

  std::optional<FriendsView> view;
  network->LoadFriends([&](const FriendsView& v) { view = v; });
  ASSERT_TRUE(Until([&] { return view.has_value(); }));
  // Just Ann: having an account on the same server does not make the stranger a friend.
  ASSERT_EQ(view->friends.size(), 1u);
  EXPECT_EQ(view->friends[0].id, ann.id);

  // The check, then the post that keeps the higher, then the friends' board.
  GraphResult own = Graph(graph::UserScores(network->CurrentUserId()));
  ASSERT_TRUE(own.ok()) << own.error;
  GraphForm form;
  form.fields = {{"score", "900"}};
  ASSERT_TRUE(Graph(graph::kPostMyScore, GraphMethod::Post, form).ok());
  GraphResult board = Graph(graph::kFriendsScores);
  ASSERT_TRUE(board.ok()) << board.error;
  auto rows = nlohmann::json::parse(board.rawText)["data"];
  // The board holds the friend and the player. The stranger has the highest score of all, so a
  // missing friend filter would show at once as a third row at the top.
  ASSERT_EQ(rows.size(), 2u) << board.rawText << " (the stranger's 5000 is not shown)";
  EXPECT_EQ(rows[0]["score"], 1200);
  EXPECT_EQ(rows[1]["score"], 900);
  GraphResult annPicture = Graph(graph::FriendPicture(ann.id));
  // The two errors show the order of the checks. Ann passes as a friend and only then lacks a
  // picture, while the stranger is refused before pictures matter.
  EXPECT_EQ(annPicture.error, "no picture") << "Ann never uploaded one";
  EXPECT_EQ(Graph(graph::FriendPicture(stranger.id)).error, "not a friend");

  // An invitation picks Ann; the reply names exactly the invited ids.
  SocialSheets().invite = [&](InviteSheet sheet) {
    // The request below passes 500, but the sheet is given 100, so the adapter lowers the number
    // before the screen sees it.
    EXPECT_EQ(sheet.content.maxRecipients, 100);
    EXPECT_EQ(sheet.directory->InviteCode(), network->InviteCode());
    // The screen hands back the chosen ids, and the adapter sends the invitation only after that.
    sheet.finish(std::vector<std::string>{ann.id});
    return true;
  };
  std::optional<AppRequestResult> invited;
  network->AppRequest({"Come play this great game!", "INVITE FRIENDS", 500, ""},
                      [&](const AppRequestResult& r) { invited = r; });
  ASSERT_TRUE(Until([&] { return invited.has_value(); }));
  ASSERT_EQ(invited->error, "");
  // With one person invited, "to" is that id as plain text and not a list.
  EXPECT_EQ(nlohmann::json::parse(invited->rawText)["to"], ann.id);

  // A share that went through, and one backed out of.
  for (bool shared : {true, false}) {
    // Captures the loop's value by copy, so each round answers with its own outcome.
    SocialSheets().share = [shared](ShareSheet sheet) {
      sheet.finish(shared);
      return true;
    };
    std::optional<ShareResult> r;
    network->ShareLink({"http://127.0.0.1/Others/ChangeLink.php?index=0", "Quobbly", "I scored 900", ""},
                       [&](const ShareResult& s) { r = s; });
    ASSERT_TRUE(Until([&] { return r.has_value(); }));
    // Going through and backing out exclude each other, so each round expects one flag set and the
    // other clear. The error text is printed only to explain a failure.
    EXPECT_EQ(r->shared(), shared) << r->error;
    EXPECT_EQ(r->cancelled, !shared);
  }
}

TEST_F(SocialAdapterTest, TokensThatRanOutOrWereDroppedAreRenewedWithoutTheScreen) {
  // Tokens last one second here, so that one can run out while the test waits.
  StartServer({"--token-ttl", "1"});
  AnswerLoginWith(Mira());
  ASSERT_EQ(LogIn().error, "");
  ASSERT_EQ(loginScreens, 1);
  // Past its time: renewed before the request goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  // Still logged in although the token has run out: the login belongs to the account, and the
  // token is renewed when a request needs it.
  EXPECT_TRUE(network->IsLoggedIn());
  GraphResult name = Graph(graph::kFirstName);
  EXPECT_TRUE(name.ok()) << name.error;

  // Dropped by the server: five newer logins of the same device end it. The request is
  // refused (401), the adapter logs in once more and sends it again.
  StartServer();
  // The new server has an empty database and the adapter is new too, so this login goes through
  // the screen and makes the count 2.
  ASSERT_EQ(LogIn().error, "");
  for (int i = 0; i < 5; ++i)
    Await(vg::WebRequest::PostForm(server->base() + "graph/login",
                                   {{"idUser", vg::Device::UniqueIdentifier()}, {"secret", ScoreSecret::Get()}}));
  name = Graph(graph::kFirstName);
  EXPECT_TRUE(name.ok()) << name.error;
  EXPECT_EQ(loginScreens, 2) << "the screen only for the two first logins";

  // No server: the request fails with the reason.
  server.reset();
  name = Graph(graph::kFirstName);
  EXPECT_FALSE(name.ok());
}

}  // namespace
}  // namespace velgrim

namespace velgrim {
namespace {

using scorestest::Responder;
using testsupport::HttpReply;

// What the adapter sends, and what it makes of replies no server of ours would give.
class SocialAdapterWireTest : public StateTest {
 protected:
  // A login reply with a token of 64 characters, the length the adapter accepts. The token and the
  // id come back in the header and path checks of the tests below.
  static std::string LoginReply() {
    return HttpReply(200,
                     R"({"access_token":")" + std::string(64, 'b') +
                         R"(","expires_in":600,"id":"418203957712604","invite_code":"K7QXM2PA"})",
                     "application/json");
  }
  // Takes the adapter as an argument because each test here builds its own on the address of its
  // own responder.
  template <class Done>
  bool Until(GraphSocialNetwork& network, Done done) {
    return loop.RunUntil([&] {
      network.Pump();
      return done();
    });
  }
  scorestest::FrameLoop loop;
};

TEST_F(SocialAdapterWireTest, TheTokenGoesInAHeaderAndPicturesAsMultipart) {
  // Scripted replies instead of a real server, so that the raw requests can be read back
  // afterwards. The login reply comes first because the adapter needs its token for all that
  // follows.
  Responder server({{LoginReply()}, {HttpReply(200, R"({"success":true})", "application/json")}});
  GraphSocialNetwork network(server.base());
  SocialSheets().login = [](LoginSheet sheet) {
    sheet.finish(LoginProfile{"Ann", vg::EncodePng(GeneratedAvatar(1))});
    return true;
  };
  std::optional<LoginResult> r;
  network.LogInWithReadPermissions({}, [&](const LoginResult& l) { r = l; });
  ASSERT_TRUE(Until(network, [&] { return r.has_value(); }));
  // This fixture does not clear the sheets in a TearDown of its own, so the test does it as soon
  // as the login has been answered.
  SocialSheets() = {};
  ASSERT_EQ(r->error, "");
  const auto requests = server.requests();
  // One login turns into three requests in a fixed order: login, name, picture. The size is
  // asserted because the lines below index into the list.
  ASSERT_EQ(requests.size(), 3u);
  // Found at position 0 means the request starts with it. The space at the end closes the path, so
  // "/graph/me " does not also match "/graph/me/picture ".
  EXPECT_EQ(requests[0].rfind("POST /graph/login ", 0), 0u) << requests[0];
  EXPECT_NE(server.body(0).find("idUser=" + vg::Device::UniqueIdentifier()), std::string::npos);
  EXPECT_NE(server.body(0).find("secret=" + ScoreSecret::Get()), std::string::npos);
  EXPECT_EQ(requests[0].find("Authorization"), std::string::npos) << "the login carries no token";
  EXPECT_EQ(requests[1].rfind("POST /graph/me ", 0), 0u) << requests[1];
  // The whole body is compared, so neither the id nor the secret is sent again after the login.
  EXPECT_EQ(server.body(1), "first_name=Ann");
  const std::string bearer = "Authorization: Bearer " + std::string(64, 'b');
  EXPECT_NE(requests[1].find(bearer), std::string::npos) << requests[1];
  EXPECT_EQ(requests[2].rfind("POST /graph/me/picture ", 0), 0u) << requests[2];
  EXPECT_NE(requests[2].find(bearer), std::string::npos);
  EXPECT_NE(requests[2].find("multipart/form-data"), std::string::npos);
  EXPECT_NE(requests[2].find(R"(name="image"; filename="avatar.png")"), std::string::npos);
  // These are the first four bytes of a PNG file. Finding them in the request shows that the
  // picture travels as raw bytes and not as encoded text.
  EXPECT_NE(requests[2].find("\x89PNG"), std::string::npos);
}

TEST_F(SocialAdapterWireTest, RepliesThatAreNotWhatWasAskedForFailClearly) {
  struct Case {
    std::string loginReply;
    std::string pictureReply;
    std::string loginError;    // empty: the login goes through
    // Compared only when the login goes through; otherwise the case ends before any picture is
    // asked for.
    std::string pictureError;
  } cases[] = {
      {HttpReply(200, "Done"), "", "the login reply is not one", ""},
      {HttpReply(200, R"({"access_token":"short","id":"1"})"), "", "the login reply is not one", ""},
      {HttpReply(403, R"({"error":{"message":"wrong secret","type":"GraphMethodException","code":403}})"), "",
       "wrong secret", ""},
      {HttpReply(500, "<html>oops</html>"), "", "HTTP 500", ""},
      {LoginReply(), HttpReply(200, "not a picture at all", "image/png"), "", "the reply is no picture"},
      {LoginReply(), HttpReply(404, R"({"error":{"message":"no picture","code":404}})"), "", "no picture"},
  };
  // A proper error object gives its own message, a failure without one gives the status, as in
  // "HTTP 500", and a success that lacks a usable token is called no login reply. For pictures,
  // the image/png type is not enough: bytes that do not decode are an error as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loginReply);
    std::vector<Responder::Answer> answers{{c.loginReply}};
    // The second reply is queued only for the cases that get past the login.
    if (!c.pictureReply.empty()) answers.push_back({c.pictureReply});
    Responder server(answers);
    GraphSocialNetwork network(server.base());
    SocialSheets().login = [](LoginSheet sheet) {
      sheet.finish(LoginProfile{});  // no name, no picture: only the login itself
      return true;
    };
    std::optional<LoginResult> r;
    network.LogInWithReadPermissions({}, [&](const LoginResult& l) { r = l; });
    ASSERT_TRUE(Until(network, [&] { return r.has_value(); }));
    SocialSheets() = {};
    EXPECT_EQ(r->error, c.loginError);
    // Being logged in and having an error must exclude each other, so a bad reply leaves no
    // half-made login behind.
    EXPECT_EQ(network.IsLoggedIn(), c.loginError.empty());
    if (!c.loginError.empty()) continue;
    std::optional<GraphResult> picture;
    network.GraphRequest(graph::FriendPicture("507731884410236"), GraphMethod::Get, {},
                         [&](const GraphResult& g) { picture = g; });
    ASSERT_TRUE(Until(network, [&] { return picture.has_value(); }));
    EXPECT_EQ(picture->error, c.pictureError);
    // A failed picture request brings no picture object at all, so callers can test the pointer.
    EXPECT_EQ(picture->picture, nullptr);
  }
}

}  // namespace
}  // namespace velgrim

namespace velgrim {
namespace {

// The friends' board through this adapter: the stored best is read first and the higher of it
// and the local best is posted.
TEST_F(SocialAdapterWireTest, TheHigherOfTheStoredAndTheLocalBestIsPosted) {
  // With 1000 stored and 900 local, 1000 is posted again; with 800 stored, the local 900 wins. A
  // stored value of -1 stands for a player without a score.
  struct Case {
    int stored;
    float localBest;
    std::string posted;
  } cases[] = {{1000, 900, "score=1000"}, {800, 900, "score=900"}, {-1, 900, "score=900"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // For -1 the list of scores is empty, which the adapter's caller has to take as no stored best
    // and not as a failure.
    const std::string own =
        c.stored < 0 ? R"({"data":[]})"
                     : R"({"data":[{"score":)" + std::to_string(c.stored) +
                           R"(,"user":{"id":"418203957712604","name":"Mira"}}]})";
    // The replies are given out in the order of the requests: login, own score, the answer to the
    // post, then the friends' board. A request too many or in another place would get the wrong
    // reply.
    Responder server({{LoginReply()},
                      {HttpReply(200, own, "application/json")},
                      {HttpReply(200, R"({"success":true})", "application/json")},
                      {HttpReply(200, R"({"data":[{"score":1200,"user":{"id":"5","name":"Ann Marie Brook"}}]})",
                                 "application/json")}});
    // Installed globally because FriendsScores is not handed a network and goes through
    // SocialNetwork().
    InstallSocialNetwork(std::make_unique<GraphSocialNetwork>(server.base()));
    // The cast holds because this type was installed on the line before. It is needed to reach the
    // adapter for pumping.
    auto& network = static_cast<GraphSocialNetwork&>(SocialNetwork());
    SocialSheets().login = [](LoginSheet sheet) {
      sheet.finish(LoginProfile{});
      return true;
    };
    bool in = false;
    // Set only on success, so a failed login shows up as the wait below not being met.
    network.LogInWithReadPermissions({}, [&](const LoginResult& r) { in = r.error.empty(); });
    ASSERT_TRUE(Until(network, [&] { return in; }));
    SocialSheets() = {};
    // The local best is taken from here when the two scores are compared, so it has to be set
    // before Start.
    Modules::totalScore = c.localBest;
    FriendsScores friends;
    // The outer optional says whether the callback came, the inner one whether it brought a board.
    // A plain optional could not tell "no board" from "not answered yet".
    std::optional<std::optional<Board>> board;
    ASSERT_TRUE(friends.Start([&](const std::optional<Board>& b) { board = b; }));
    ASSERT_TRUE(Until(network, [&] { return board.has_value(); }));
    const auto requests = server.requests();
    // Reading, posting and fetching the board each take exactly one request after the login, and
    // the paths below fix their order: the stored score must be known before anything is posted.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].rfind("GET /graph/418203957712604/scores ", 0), 0u) << requests[1];
    EXPECT_EQ(requests[2].rfind("POST /graph/me/scores ", 0), 0u) << requests[2];
    EXPECT_EQ(server.body(2), c.posted);
    ASSERT_TRUE(board->has_value());
    ASSERT_EQ((*board)->rows.size(), 1u);
    EXPECT_EQ((*board)->rows[0].name, "Ann") << "a friend shows by the first word of the name";
    // Removes the adapter while its responder is still alive, since the responder ends with this
    // round. The network reference above is not valid after this line.
    InstallSocialNetwork(nullptr);
  }
}

}  // namespace
}  // namespace velgrim
