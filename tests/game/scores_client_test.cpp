// ScoreServiceClient against a scripted loopback responder: what goes out, how replies are
// judged, the race counters across accepted, refused and overlapping posts, and late replies.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/store/settings_store.h"
#include "game/scores/score_service_client.h"
#include "scores_fixture.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

using scorestest::FrameLoop;
using scorestest::HttpReply;
using scorestest::Responder;

// Turns a posted form body back into its fields. The body is cut at '&' and '=' before anything is
// unescaped, so an escaped separator inside a value, such as %26, cannot split it. If a key occurs
// twice, the later value replaces the earlier one.
std::map<std::string, std::string> DecodeForm(const std::string& body) {
  auto unescape = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      // An escape needs two more characters after the percent sign. In "%4" the test is 0 + 2 < 2,
      // which fails, so the percent sign is copied as it stands.
      if (s[i] == '%' && i + 2 < s.size()) {
        out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        out.push_back(s[i] == '+' ? ' ' : s[i]);
      }
    }
    return out;
  };
  std::map<std::string, std::string> fields;
  size_t pos = 0;
  while (pos < body.size()) {
    size_t amp = body.find('&', pos);
    // The last pair has no '&' after it. Taking the end of the body instead puts pos beyond the
    // size, which ends the loop.
    if (amp == std::string::npos) amp = body.size();
    std::string pair = body.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    fields[unescape(pair.substr(0, eq))] = eq == std::string::npos ? "" : unescape(pair.substr(eq + 1));
    pos = amp + 1;
  }
  return fields;
}

// One caller of the score service: a component that owns a client.
struct Caller : vg::Component {
  ScoreServiceClient scores;
  // Raised by the tests' own fetch callback, to count how often the check step asked for a board.
  int fetches = 0;
};

class ScoresClientTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    caller = loop.world.CreateObject("caller")->AddComponent<Caller>();
  }
  void TearDown() override {
    // The server address outlives the fixture, so it is cleared here to keep a later test from
    // posting to a responder that no longer exists.
    SetScoreServerBase("");
    StateTest::TearDown();
  }
  void UseServer(Responder& r) { SetScoreServerBase(r.base()); }
  // Starts a post and runs frames until the routine has evaluated the reply.
  bool Post(double realSeconds = 10, float gameDt = 1.0f / 60.0f) {
    caller->StartRoutine(caller->scores.PostScore());
    // The count covers the whole world, so this also waits for routines that other callers have
    // started. The result must be checked, since the wait can run out of time first.
    return loop.RunUntil([&] { return loop.world.routineCount() == 0; }, realSeconds, gameDt);
  }

  FrameLoop loop;
  Caller* caller = nullptr;
};

TEST_F(ScoresClientTest, PostSendsTheRecordAndIsJudgedByTheWholeBody) {
  struct Case { std::string reply; bool accepted; };
  const Case cases[] = {
      {HttpReply(200, "Done"), true},
      {HttpReply(200, "Done\n"), false},
      {HttpReply(200, "done"), false},
      {HttpReply(200, ""), false},
      {HttpReply(500, "Done"), false},  // a failed request, whatever its body
      {HttpReply(403, "Refused: wrong secret"), false},
  };
  Modules::totalScore = 234.5f;
  Modules::fbName = "Null";
  Modules::fbLinkAvatar = "";
  // Without a stored country code the form carries "Null" in that field, which is checked below.
  SaveLoadData::DeleteVar("CodeCountry");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Responder server({{c.reply}});
    UseServer(server);
    // The flag starts as the opposite of the expected result, so a post that never sets it fails
    // the case.
    caller->scores.statusPost = !c.accepted;
    ASSERT_TRUE(Post());
    EXPECT_EQ(caller->scores.statusPost, c.accepted);
    ASSERT_EQ(server.count(), 1u);
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test. The space after the path rules out a longer script name.
    EXPECT_EQ(server.requests()[0].rfind("POST /PostScoreVG.php ", 0), 0u);
    auto form = DecodeForm(server.body(0));
    EXPECT_EQ(form["table"], "useVelgrim");
    EXPECT_EQ(form["idUser"], vg::Device::UniqueIdentifier());
    EXPECT_EQ(form["name"], "Null");
    EXPECT_EQ(form["avatar"], "Null");
    EXPECT_EQ(form["score"], "234");
    EXPECT_EQ(form["country"], "Null");
    EXPECT_EQ(form["secret"], vg::Settings::Instance().GetString(ScoreSecret::kSecretKey));
  }
}

TEST_F(ScoresClientTest, SecretIsMadeOnceAndKept) {
  // One reply is scripted for two posts; the test counts on the last scripted reply serving for
  // later posts as well.
  Responder server({{HttpReply(200, "Done")}});
  UseServer(server);
  ASSERT_TRUE(Post());
  ASSERT_TRUE(Post());
  const std::string first = DecodeForm(server.body(0))["secret"];
  EXPECT_TRUE(ScoreSecret::IsWellFormed(first)) << first.size();
  EXPECT_EQ(DecodeForm(server.body(1))["secret"], first);
  // Kept across a restart; a damaged entry is replaced by a fresh one.
  Restart();
  EXPECT_EQ(ScoreSecret::Get(), first);
  vg::Settings::Instance().SetString(ScoreSecret::kSecretKey, "short");
  const std::string fresh = ScoreSecret::Get();
  EXPECT_TRUE(ScoreSecret::IsWellFormed(fresh));
  EXPECT_NE(fresh, first);
  // The replacement must also be written back, or the next call would make yet another secret.
  EXPECT_EQ(vg::Settings::Instance().GetString(ScoreSecret::kSecretKey), fresh);
}

TEST_F(ScoresClientTest, RaceCountersGoOutUntilAPostIsAccepted) {
  Responder server({{HttpReply(403, "Refused: too many posts")}, {HttpReply(200, "Done")}});
  UseServer(server);
  auto counts = [&](size_t n) {
    auto f = DecodeForm(server.body(n));
    return f["win"] + "/" + f["lose"] + "/" + f["fail"];
  };
  Modules::winNow = 2;
  Modules::loseNow = 1;
  ASSERT_TRUE(Post());  // refused
  EXPECT_EQ(counts(0), "2/1/0");
  // A refused post leaves the counters as they were, so the same two wins and one loss go out
  // again, together with the failure added next.
  EXPECT_EQ(Modules::winNow, 2);
  Modules::failNow += 1;  // a race broken off in between
  ASSERT_TRUE(Post());    // accepted
  EXPECT_EQ(counts(1), "2/1/1");
  EXPECT_EQ(Modules::winNow + Modules::loseNow + Modules::failNow, 0);
  ASSERT_TRUE(Post());
  EXPECT_EQ(counts(2), "0/0/0");
}

TEST_F(ScoresClientTest, OverlappingPostsCarryEachResultOnce) {
  struct Case { const char* label; std::string first; int winLeft; };
  const Case cases[] = {
      {"both accepted", HttpReply(200, "Done"), 0},
      {"first refused", HttpReply(503, "Refused: busy"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The first reply is held back so the second post starts while the first is in flight.
    Responder server({{c.first, 200}, {HttpReply(200, "Done")}});
    UseServer(server);
    Modules::winNow = 2;
    Caller* other = loop.world.CreateObject("other")->AddComponent<Caller>();
    caller->StartRoutine(caller->scores.PostScore());
    // The second post may start only after the first has reached the server. Otherwise the order
    // of the requests, and with it the counters each one carries, would be open.
    ASSERT_TRUE(loop.RunUntil([&] { return server.count() == 1; }));
    other->StartRoutine(other->scores.PostScore());
    ASSERT_TRUE(loop.RunUntil([&] { return loop.world.routineCount() == 0; }));
    ASSERT_EQ(server.count(), 2u);
    EXPECT_EQ(DecodeForm(server.body(0))["win"], "2");
    // The two wins already travel with the first post, so the overlapping one carries none, even
    // though it is not yet known whether the first will be accepted.
    EXPECT_EQ(DecodeForm(server.body(1))["win"], "0");
    // If the first is accepted, its 2 wins are taken off and 0 remain. If it is refused they
    // remain, and the second post's acceptance must not clear them, since it carried 0.
    EXPECT_EQ(Modules::winNow, c.winLeft);
    // Whatever was not accepted goes out with the next post.
    ASSERT_TRUE(Post());
    EXPECT_EQ(DecodeForm(server.body(2))["win"], std::to_string(c.winLeft));
    EXPECT_EQ(Modules::winNow, 0);
    loop.world.Destroy(&other->object());
  }
}

TEST_F(ScoresClientTest, LateRepliesAreStillAwaited) {
  // 1.5 s of real time is more than 15 s of game time at these frame steps: the checks stop at
  // 10 s, and the reply is still taken when it comes.
  Responder server({{HttpReply(200, "Done"), 1500}, {HttpReply(200, "Ann;Null;9\nBo;Null;8\n"), 1500}});
  UseServer(server);
  const double start = loop.world.time.time;
  ASSERT_TRUE(Post(10, 0.1f));
  // Shows that the post really outlasted the 10 s of checks. More than 15 s at 0.1 s a step takes
  // over 150 frames, so the frames must average less than 10 ms of real time.
  EXPECT_GT(loop.world.time.time - start, 15.0);
  EXPECT_TRUE(caller->scores.statusPost);

  std::optional<Board> got;
  // A separate flag is needed because an empty optional is also a valid answer, meaning that no
  // board came. The value alone could not tell that from a reply still on its way.
  bool answered = false;
  caller->StartRoutine(caller->scores.GetDataMultiplayer([&](const std::optional<Board>& b) {
    got = b;
    answered = true;
  }));
  ASSERT_TRUE(loop.RunUntil([&] { return answered; }, 10, 0.1f));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->rows.size(), 2u);
}

TEST_F(ScoresClientTest, BoardsGoToTheirScriptsAndFailuresGiveNoBoard) {
  Responder server({{HttpReply(200, "Ann;Null;9\n")}, {HttpReply(200, "null")}, {HttpReply(500, "Ann;Null;9\n")}});
  UseServer(server);
  SaveLoadData::SaveData("CodeCountry", "DE", true);
  std::vector<std::optional<Board>> replies;
  auto keep = [&](const std::optional<Board>& b) { replies.push_back(b); };
  caller->StartRoutine(caller->scores.GetScoreCountry(keep));
  // Each request waits for the one before it, so the scripted replies and the entries in `replies`
  // keep the same order.
  ASSERT_TRUE(loop.RunUntil([&] { return replies.size() == 1; }));
  caller->StartRoutine(caller->scores.GetScore(keep));
  ASSERT_TRUE(loop.RunUntil([&] { return replies.size() == 2; }));
  caller->StartRoutine(caller->scores.GetDataMultiplayer(keep));
  ASSERT_TRUE(loop.RunUntil([&] { return replies.size() == 3; }));

  EXPECT_EQ(server.requests()[0].rfind("POST /GetScoreCountryVG.php ", 0), 0u);
  EXPECT_EQ(server.requests()[1].rfind("POST /GetScoreVG.php ", 0), 0u);
  EXPECT_EQ(server.requests()[2].rfind("POST /GetDataMultiplayerVG.php ", 0), 0u);
  EXPECT_EQ(server.body(0), "table=useVelgrim&limit=30&country=DE");
  EXPECT_EQ(server.body(1), "table=useVelgrim&limit=30");
  ASSERT_TRUE(replies[0]);
  EXPECT_EQ(replies[0]->rows.at(0).name, "Ann");
  EXPECT_FALSE(replies[1]);
  // The body of this reply is a good board, but its status is 500, so the request counts as failed
  // and the rows are not used.
  EXPECT_FALSE(replies[2]);
}

TEST_F(ScoresClientTest, CheckStepFetchesOnceAfterTheLatestAcceptedPost) {
  // Two refusals, then acceptance; the caller starts again after each refusal.
  Responder server({{HttpReply(503, "Refused: busy")}, {HttpReply(503, "Refused: busy")}, {HttpReply(200, "Done")}});
  UseServer(server);
  auto fetch = [&] { ++caller->fetches; };
  caller->scores.StartPostAndCheck(*caller, fetch);
  ASSERT_TRUE(loop.RunUntil([&] { return loop.world.routineCount() == 0; }));
  caller->scores.StartPostAndCheck(*caller, fetch);
  ASSERT_TRUE(loop.RunUntil([&] { return loop.world.routineCount() == 0; }));
  // At one look a second, 2.5 s leaves time for at least two looks after the refusals, so a check
  // step that ignored the result would have fetched by now.
  loop.RunFor(2.5);  // the pending check steps look every second
  EXPECT_EQ(caller->fetches, 0);
  EXPECT_EQ(server.count(), 2u);  // the check step never posts again by itself
  caller->scores.StartPostAndCheck(*caller, fetch);
  ASSERT_TRUE(loop.RunUntil([&] { return caller->fetches > 0; }));
  // The extra time gives check steps left from the two refused starts a chance to fetch too. If
  // each start fetched for itself, the count would reach 3.
  loop.RunFor(3);
  EXPECT_EQ(caller->fetches, 1);

  // Cancelling the caller's timed calls (a page being hidden) ends the check step.
  Responder down({{HttpReply(503, "Refused: busy")}});
  UseServer(down);
  caller->scores.StartPostAndCheck(*caller, fetch);
  caller->CancelInvoke();
  loop.RunFor(3);
  // Tells a cancelled check step from one that is still waiting for an accepted post, which the
  // fetch count alone could not do.
  EXPECT_FALSE(caller->IsInvoking());
  EXPECT_EQ(caller->fetches, 1);
}

TEST_F(ScoresClientTest, UnreachableServerIsARefusal) {
  SetScoreServerBase("http://127.0.0.1:1/");
  Modules::winNow = 4;
  // Set to true beforehand, so the false below must come from the failed connection.
  caller->scores.statusPost = true;
  ASSERT_TRUE(Post());
  EXPECT_FALSE(caller->scores.statusPost);
  // With no reply at all the counters are kept, as after a refusal, and the four wins remain for a
  // later post.
  EXPECT_EQ(Modules::winNow, 4);
}

}  // namespace
}  // namespace velgrim
