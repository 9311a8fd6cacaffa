// The real server on a free loopback port, against both storage backends.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "engine/render/image.h"
#include "server/offers.h"
#include "tests/server/support.h"

namespace velgrim::server::test {
namespace {

// Exactly 32 hex digits, the shortest length accepted, so cutting off one character makes it
// invalid. kSecretB has 36, which shows that longer ones work too.
const std::string kSecretA = "0123456789abcdef0123456789abcdef";
const std::string kSecretB = "fedcba9876543210fedcba9876543210ffff";

// Builds a complete, valid post. Tests start from this and change one field with With or Without,
// so a refusal can be traced to that field.
Fields ScorePost(const std::string& id, const std::string& secret, const std::string& name, int64_t score,
                 const std::string& country = "DE", int win = 0, int lose = 0, int fail = 0,
                 const std::string& avatar = "Null") {
  return {{"table", "useVelgrim"},        {"idUser", id},
          {"name", name},                 {"avatar", avatar},
          {"score", std::to_string(score)}, {"country", country},
          {"win", std::to_string(win)},   {"lose", std::to_string(lose)},
          {"fail", std::to_string(fail)}, {"secret", secret}};
}

// Works on its own copy, so the caller's form stays as it was. The first field with this key is
// replaced in place; a key not found is appended.
Fields With(Fields f, const std::string& key, const std::string& value) {
  for (auto& [k, v] : f) {
    if (k == key) {
      v = value;
      return f;
    }
  }
  f.emplace_back(key, value);
  return f;
}

Fields Without(Fields f, const std::string& key) {
  std::erase_if(f, [&](const auto& kv) { return kv.first == key; });
  return f;
}

// Without a country the field is left out altogether, not sent empty. A status other than 200 is
// reported here, and the body is returned either way, so callers can compare it directly.
std::string Board(uint16_t port, const std::string& script, const std::string& country = "", int limit = 30) {
  Fields f = {{"table", "useVelgrim"}, {"limit", std::to_string(limit)}};
  if (!country.empty()) f.emplace_back("country", country);
  HttpResponse r = PostForm(port, "/" + script, f);
  EXPECT_EQ(r.status, 200) << script << ": " << r.body;
  return r.body;
}

// Joins four boards into one string, so that comparing two snapshots shows whether a refused
// request changed a score, name, country or race result. Only DE and FR are covered by country,
// which is why the tests using it keep to these two.
std::string Snapshot(uint16_t port) {
  return Board(port, "GetScoreVG.php") + "|" + Board(port, "GetScoreCountryVG.php", "DE") + "|" +
         Board(port, "GetScoreCountryVG.php", "FR") + "|" + Board(port, "GetDataMultiplayerVG.php");
}

void ExpectDone(uint16_t port, const Fields& post) {
  HttpResponse r = PostForm(port, "/PostScoreVG.php", post);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "Done");
}

// Runs on the storage that the fixture's parameter selects. Each Start opens the same url_, so a
// second server in one test sees what the first one stored.
class ServerTest : public BackendTest {
 protected:
  std::unique_ptr<ServerUnderTest> Start(ServiceConfig sc = QuietServiceConfig(), HttpConfig hc = QuietHttpConfig()) {
    return std::make_unique<ServerUnderTest>(url_, std::move(sc), std::move(hc));
  }
};

TEST_P(ServerTest, ScoreBoardsKeepTheBestScoreInOrder) {
  auto s = Start();
  uint16_t p = s->port();
  ExpectDone(p, ScorePost("dev-a", kSecretA, "Ann", 500, "DE"));
  ExpectDone(p, ScorePost("dev-b", kSecretA, "Bob", 900, "DE", 0, 0, 0, "https://pics.example/bob.png"));
  ExpectDone(p, ScorePost("dev-c", kSecretA, "Cleo", 700, "FR"));
  ExpectDone(p, ScorePost("dev-d", kSecretA, "Dan", 300, "DE"));
  ExpectDone(p, ScorePost("dev-e", kSecretA, "Eve", 700, "FR"));  // ties go to who got there first

  EXPECT_EQ(Board(p, "GetScoreVG.php"),
            "Bob;https://pics.example/bob.png;900\nCleo;Null;700\nEve;Null;700\nAnn;Null;500\nDan;Null;300\n");
  // The limit cuts the list after sorting: the same first two rows as above, with Cleo ahead of
  // Eve on equal scores.
  EXPECT_EQ(Board(p, "GetScoreVG.php", "", 2), "Bob;https://pics.example/bob.png;900\nCleo;Null;700\n");
  EXPECT_EQ(Board(p, "GetScoreCountryVG.php", "DE"), "Bob;https://pics.example/bob.png;900\nAnn;Null;500\nDan;Null;300\n");
  EXPECT_EQ(Board(p, "GetScoreCountryVG.php", "JP"), "null");

  // A lower score keeps the best; a higher one replaces it; name and country follow the post.
  ExpectDone(p, ScorePost("dev-a", kSecretA, "Ann", 100, "DE"));
  EXPECT_EQ(Board(p, "GetScoreCountryVG.php", "DE"), "Bob;https://pics.example/bob.png;900\nAnn;Null;500\nDan;Null;300\n");
  // One post changes name, country and score together. The player must then appear on the FR board
  // and be gone from the DE board, so there is one row per device and not one per country.
  ExpectDone(p, ScorePost("dev-a", kSecretA, "Anna", 950, "FR"));
  EXPECT_EQ(Board(p, "GetScoreCountryVG.php", "FR"), "Anna;Null;950\nCleo;Null;700\nEve;Null;700\n");
  EXPECT_EQ(Board(p, "GetScoreCountryVG.php", "DE"), "Bob;https://pics.example/bob.png;900\nDan;Null;300\n");
}

TEST_P(ServerTest, BoardsStopAtTheLimit) {
  auto s = Start();
  // Scores run from 1000 to 1034. With 35 players and a limit of 30 the lowest five drop out, and
  // 1034 has to be on top although it was posted last.
  for (int i = 0; i < 35; ++i) ExpectDone(s->port(), ScorePost("dev-" + std::to_string(i), kSecretA, "P", 1000 + i));
  std::string board = Board(s->port(), "GetScoreVG.php");
  EXPECT_EQ(std::count(board.begin(), board.end(), '\n'), 30);
  EXPECT_EQ(board.substr(0, board.find('\n')), "P;Null;1034");
  EXPECT_EQ(Board(s->port(), "GetDataMultiplayerVG.php"), "null");  // nobody has raced yet
}

TEST_P(ServerTest, RaceResultsAddUpAndRankByWinsThenLosses) {
  auto s = Start();
  uint16_t p = s->port();
  ExpectDone(p, ScorePost("dev-a", kSecretA, "Ann", 100, "DE", 2, 1, 0));
  ExpectDone(p, ScorePost("dev-b", kSecretA, "Bob", 100, "DE", 2, 0, 0));
  ExpectDone(p, ScorePost("dev-c", kSecretA, "Cleo", 100, "DE", 0, 3, 1));
  ExpectDone(p, ScorePost("dev-d", kSecretA, "Dan", 100, "DE", 2, 0, 1));
  ExpectDone(p, ScorePost("dev-e", kSecretA, "Eve", 100, "DE"));  // never raced: not on the board
  // The last column is the number of wins. Bob and Dan both have two wins and no loss, and Dan's
  // extra fail does not count in the order; Ann follows because of her one loss, and Cleo is
  // listed with 0 wins because she has raced.
  EXPECT_EQ(Board(p, "GetDataMultiplayerVG.php"), "Bob;Null;2\nDan;Null;2\nAnn;Null;2\nCleo;Null;0\n");
  // The counters are increments since the last accepted post.
  ExpectDone(p, ScorePost("dev-a", kSecretA, "Ann", 100, "DE", 1, 0, 0));
  // A post with zero increments leaves Bob's totals at 2 wins and 0 losses, and he stays ahead of
  // Dan.
  ExpectDone(p, ScorePost("dev-b", kSecretA, "Bob", 100, "DE", 0, 0, 0));
  // Ann's 2 wins and the 1 just posted make 3, which moves her to the top despite her loss.
  EXPECT_EQ(Board(p, "GetDataMultiplayerVG.php"), "Ann;Null;3\nBob;Null;2\nDan;Null;2\nCleo;Null;0\n");
}

TEST_P(ServerTest, HostileInputIsRefusedAndChangesNothing) {
  ServiceConfig sc = QuietServiceConfig();
  // Set low enough that the case with 1000001 is a well-formed number just above the cap, while
  // the 999'999 used in the other cases lies below it.
  sc.maxScore = 1'000'000;
  auto s = Start(sc);
  uint16_t p = s->port();
  ExpectDone(p, ScorePost("dev-a", kSecretA, "Ann", 500, "DE", 1, 0, 0));
  ExpectDone(p, ScorePost("dev-b", kSecretB, "Bob", 900, "FR"));
  // Taken once both players are stored; after the refused requests the boards must still read
  // exactly like this.
  const std::string before = Snapshot(p);

  const std::string drop = "'; DROP TABLE vg_players; --";
  // This post would be accepted as it stands and would raise Ann's score and race totals. If one
  // of the altered versions got through, the snapshot would therefore differ.
  const Fields good = ScorePost("dev-a", kSecretA, "Ann", 999'999, "DE", 5, 5, 5);
  struct Case {
    const char* what;
    Fields post;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"another device's id without its secret", ScorePost("dev-b", kSecretA, "Mallory", 999'999, "FR"), 403,
       "Refused: wrong secret"},
      {"no secret", Without(good, "secret"), 400, "Refused: missing secret"},
      {"short secret", With(good, "secret", kSecretA.substr(1)), 400, "Refused: secret must be 32 to 128 hex digits"},
      {"secret injection", With(good, "secret", kSecretA + "' OR '1'='1"), 400,
       "Refused: secret must be 32 to 128 hex digits"},
      {"table injection", With(good, "table", "useVelgrim" + drop), 400, "Refused: unknown table"},
      {"idUser injection", With(good, "idUser", "dev-a" + drop), 400, "Refused: bad idUser"},
      {"idUser wildcard", With(good, "idUser", "dev-% OR 1=1"), 400, "Refused: bad idUser"},
      {"name injection", With(good, "name", "Ann" + drop), 400, "Refused: bad name"},
      {"avatar injection", With(good, "avatar", "https://x/" + drop), 400, "Refused: bad avatar"},
      {"score injection", With(good, "score", "1" + drop), 400, "Refused: bad score"},
      {"country injection", With(good, "country", "DE" + drop), 400, "Refused: bad country"},
      {"win injection", With(good, "win", "1 OR 1=1"), 400, "Refused: bad win"},
      {"lose injection", With(good, "lose", "1" + drop), 400, "Refused: bad lose"},
      {"fail injection", With(good, "fail", "0x10"), 400, "Refused: bad fail"},
      {"a 1 MB field", With(good, "name", std::string(1 << 20, 'A')), 413, "Refused: body too large"},
      {"a field over 4 KB", With(good, "avatar", "https://x/" + std::string(5000, 'a')), 400,
       "Refused: field avatar too long"},
      {"a long avatar address", With(good, "avatar", "https://x/" + std::string(1100, 'a')), 400, "Refused: bad avatar"},
      {"a long name", With(good, "name", std::string(65, 'n')), 400, "Refused: bad name"},
      {"a line break in the name", With(good, "name", "Ann\nEve;Null;99999999"), 400, "Refused: bad name"},
      {"an empty name", With(good, "name", ""), 400, "Refused: bad name"},
      {"a name that is not UTF-8", With(good, "name", "Ann\xFF"), 400, "Refused: field name is not UTF-8"},
      {"an avatar that is no web address", With(good, "avatar", "javascript:alert(1)"), 400, "Refused: bad avatar"},
      {"a negative score", With(good, "score", "-5"), 400, "Refused: bad score"},
      {"a score above the cap", With(good, "score", "1000001"), 400, "Refused: score above the limit"},
      {"a huge score", With(good, "score", "99999999999999999999"), 400, "Refused: bad score"},
      {"a fractional score", With(good, "score", "12.5"), 400, "Refused: bad score"},
      {"negative wins", With(good, "win", "-1"), 400, "Refused: bad win"},
      {"absurd losses", With(good, "lose", "100000"), 400, "Refused: bad lose"},
      {"a lower-case country", With(good, "country", "de"), 400, "Refused: bad country"},
      {"a three-letter country", With(good, "country", "DEU"), 400, "Refused: bad country"},
      {"an unknown table", With(good, "table", "useOther"), 400, "Refused: unknown table"},
      {"the no-device id", With(good, "idUser", "Null"), 400, "Refused: bad idUser"},
      {"a missing field", Without(good, "fail"), 400, "Refused: missing fail"},
  };
  for (const auto& c : cases) {
    // Status and text are both compared, which makes sure that each post is refused for the
    // intended field and not for some other reason.
    HttpResponse r = PostForm(p, "/PostScoreVG.php", c.post);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.body, c.body) << c.what;
  }
  // A repeated field is refused rather than guessed at.
  HttpResponse dup = Http(p, "POST", "/PostScoreVG.php", EncodeForm(good) + "&score=1");
  EXPECT_EQ(dup.body, "Refused: field score repeated");

  // Reading requests get the same treatment. The two offer scripts each accept only their own
  // table name, so asking for missions with the challenge table is refused.
  const struct {
    const char* what;
    std::string script;
    Fields form;
    std::string body;
  } boards[] = {
      {"limit above 30", "GetScoreVG.php", {{"table", "useVelgrim"}, {"limit", "31"}}, "Refused: limit must be 1 to 30"},
      {"limit 0", "GetScoreVG.php", {{"table", "useVelgrim"}, {"limit", "0"}}, "Refused: limit must be 1 to 30"},
      {"limit injection", "GetDataMultiplayerVG.php", {{"table", "useVelgrim"}, {"limit", "30 OR 1=1"}},
       "Refused: limit must be 1 to 30"},
      {"no limit", "GetScoreVG.php", {{"table", "useVelgrim"}}, "Refused: missing limit"},
      {"unknown table", "GetScoreVG.php", {{"table", "players" + drop}, {"limit", "30"}}, "Refused: unknown table"},
      {"country injection", "GetScoreCountryVG.php",
       {{"table", "useVelgrim"}, {"limit", "30"}, {"country", "DE' OR '1'='1"}}, "Refused: bad country"},
      {"no country", "GetScoreCountryVG.php", {{"table", "useVelgrim"}, {"limit", "30"}}, "Refused: missing country"},
      {"mission table", "GetMissions.php", {{"table", "ChallengeQelt"}}, "Refused: unknown table"},
      {"challenge table", "GetChallenge.php", {{"table", "MissionsQelt" + drop}}, "Refused: unknown table"},
  };
  for (const auto& b : boards) {
    HttpResponse r = PostForm(p, "/" + b.script, b.form);
    EXPECT_EQ(r.status, 400) << b.what;
    EXPECT_EQ(r.body, b.body) << b.what;
  }
  // The form is valid but sent in the address with GET, so the method alone is the reason for the
  // refusal.
  EXPECT_EQ(Http(p, "GET", "/PostScoreVG.php?" + EncodeForm(good)).status, 405);
  EXPECT_EQ(Http(p, "POST", "/PostScoreVG.php", "{}", {{"Content-Type", "application/json"}}).status, 415);

  EXPECT_EQ(Snapshot(p), before);
  // The right secret still works after all that, in either letter case.
  std::string upper = kSecretA;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ExpectDone(p, ScorePost("dev-a", upper, "Ann", 600, "DE"));
  // 600 replaces the 500 from the start, so the upper-case secret was matched to the existing
  // device.
  EXPECT_EQ(Board(p, "GetScoreCountryVG.php", "DE"), "Ann;Null;600\n");
}

TEST_P(ServerTest, QuotesAndSqlInNamesAreStoredAsPlainText) {
  auto s = Start();
  uint16_t p = s->port();
  ExpectDone(p, ScorePost("dev-a", kSecretA, "Ann", 500));
  // Holds quotes, a comment mark, a three-byte UTF-8 character and a backslash, but no ";", since
  // that separates the columns of a board.
  const std::string name = "Rob' OR '1'='1 -- \xE2\x80\x94 \"x\" \\";
  // Id and avatar carry quotes as well, so the board below comes back unchanged only if these
  // values reach the database as data and not as part of a statement.
  ExpectDone(p, ScorePost("dev-'\"x", kSecretB, name, 400, "DE", 0, 0, 0, "https://a.example/p?q='1'&r=\"2\""));
  EXPECT_EQ(Board(p, "GetScoreVG.php"),
            "Ann;Null;500\n" + name + ";https://a.example/p?q='1'&r=\"2\";400\n");
}

TEST_P(ServerTest, ConcurrentPostsCountEveryRaceAndOneRegistrationWins) {
  auto s = Start();
  uint16_t p = s->port();
  // Registers the device before the threads start, so the first part measures only concurrent
  // updates of an existing row.
  ExpectDone(p, ScorePost("racer", kSecretA, "R", 10));
  constexpr int kThreads = 8, kPosts = 20;
  std::vector<std::thread> threads;
  std::atomic<int> done{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        // Each thread has its own range of scores: thread 0 posts 10 to 29 and thread 7 posts 150
        // to 169. The highest is 10 + 7 * 20 + 19 = 169, whatever the order of arrival.
        if (PostForm(p, "/PostScoreVG.php", ScorePost("racer", kSecretA, "R", 10 + t * kPosts + i, "DE", 1)).body ==
            "Done") {
          ++done;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(done, kThreads * kPosts);
  // 8 threads with 20 posts of one win each make 160. A lost update between reading and writing
  // the row would show as a smaller number.
  EXPECT_EQ(Board(p, "GetDataMultiplayerVG.php"), "R;Null;160\n");
  EXPECT_EQ(Board(p, "GetScoreVG.php"), "R;Null;169\n");

  // Eight devices claim one fresh id at the same moment with different secrets: one gets it.
  threads.clear();
  std::atomic<int> accepted{0}, wrong{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // 30 characters, a "0" and one digit for the thread give 32 again, so the eight secrets are
      // valid and differ only in the last digit. This works for up to ten threads.
      std::string secret = kSecretA.substr(0, 30) + "0" + std::to_string(t);
      auto r = PostForm(p, "/PostScoreVG.php", ScorePost("contested", secret, "C" + std::to_string(t), 5));
      if (r.body == "Done") ++accepted;
      // Counted separately, so that a reply of another kind, such as a storage error, makes the
      // sum fall short and the test fail.
      if (r.body == "Refused: wrong secret") ++wrong;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(wrong, kThreads - 1);
}

TEST_P(ServerTest, RateLimitsRefuseWithoutHarm) {
  ServiceConfig sc = QuietServiceConfig();
  // One post is regained only every 1000 seconds, so practically nothing comes back while the test
  // runs and the burst alone decides.
  sc.devicePerSecond = 0.001;
  sc.deviceBurst = 3;
  auto s = Start(sc);
  uint16_t p = s->port();
  for (int i = 0; i < 3; ++i) ExpectDone(p, ScorePost("dev-a", kSecretA, "Ann", 100 + i));
  // The score of 5000 would top the board if it were taken; the board below still shows 102, the
  // best of the three accepted posts.
  HttpResponse r = PostForm(p, "/PostScoreVG.php", ScorePost("dev-a", kSecretA, "Ann", 5000));
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.body, "Refused: too many posts");
  ExpectDone(p, ScorePost("dev-b", kSecretA, "Bob", 50));  // another device is not held back
  // Someone hammering Bob's id without his secret cannot use up Bob's budget.
  for (int i = 0; i < 5; ++i) PostForm(p, "/PostScoreVG.php", ScorePost("dev-b", kSecretB, "Mallory", 1));
  ExpectDone(p, ScorePost("dev-b", kSecretA, "Bob", 60));
  EXPECT_EQ(Board(p, "GetScoreVG.php"), "Ann;Null;102\nBob;Null;60\n");

  ServiceConfig perAddress = QuietServiceConfig();
  perAddress.addressPerSecond = 0.001;
  perAddress.addressBurst = 5;
  // The old server has to be gone before the new one opens the same store. Assigning directly
  // would build the second server while the first is still running.
  s.reset();
  s = Start(perAddress);
  // Reading boards counts too when the limit is per address: these five requests use up the burst,
  // so the next one is refused.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Board(s->port(), "GetScoreVG.php"), "Ann;Null;102\nBob;Null;60\n");
  r = PostForm(s->port(), "/GetScoreVG.php", {{"table", "useVelgrim"}, {"limit", "30"}});
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.body, "Refused: too many requests");
  EXPECT_EQ(Http(s->port(), "GET", "/ready").status, 200);  // the load balancer's check is never throttled
}

// Runs each test of ServerTest once per storage backend, so both must give the same replies down
// to the byte.
INSTANTIATE_TEST_SUITE_P(Storage, ServerTest, testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

TEST(SharedPostgres, ServersSharingOneDatabaseAgree) {
  std::string url;
  NewPostgresDatabase(&url);
  // A helper cannot return from the test that calls it, so the test itself has to stop when no
  // database was provided.
  if (url.empty()) return;
  PgCluster* pg = PgCluster::Shared(nullptr);
  ServiceConfig uncached = QuietServiceConfig();
  // With boards kept in memory one server could go on showing a state from before the other's
  // post, and the comparisons would depend on timing.
  uncached.boardCache = std::chrono::milliseconds(0);
  ServerUnderTest one(url, uncached), two(url, uncached);
  ExpectDone(one.port(), ScorePost("dev-a", kSecretA, "Ann", 500));
  // The device was registered through the first server. The second must check the secret against
  // the shared database, not against something it holds itself.
  HttpResponse r = PostForm(two.port(), "/PostScoreVG.php", ScorePost("dev-a", kSecretB, "Mallory", 9999));
  EXPECT_EQ(r.body, "Refused: wrong secret");
  ExpectDone(two.port(), ScorePost("dev-a", kSecretA, "Ann", 700, "DE", 1));
  ExpectDone(two.port(), ScorePost("dev-b", kSecretB, "Bob", 600, "DE"));
  // Ann's new score came in through the second server, so equal snapshots mean that both read the
  // same current rows.
  EXPECT_EQ(Snapshot(one.port()), Snapshot(two.port()));
  EXPECT_EQ(Board(one.port(), "GetScoreVG.php"), "Ann;Null;700\nBob;Null;600\n");

  // The database restarts under the servers: boards come back at once, a post that met a
  // broken connection is refused (never applied twice) and the next one goes through.
  ASSERT_TRUE(pg->Restart());
  EXPECT_EQ(Board(one.port(), "GetScoreVG.php"), "Ann;Null;700\nBob;Null;600\n");
  EXPECT_EQ(Http(two.port(), "GET", "/ready").status, 200);
  int tries = 0;
  std::string reply;
  // Connections broken by the restart may cost a few attempts, so up to five are allowed. Each
  // failed one must report unavailable storage and nothing else.
  while (reply != "Done" && ++tries <= 5) {
    reply = PostForm(two.port(), "/PostScoreVG.php", ScorePost("dev-a", kSecretA, "Ann", 700, "DE", 1)).body;
    if (reply != "Done") {
      EXPECT_EQ(reply, "Error: storage unavailable");
    }
  }
  EXPECT_EQ(reply, "Done");
  // One win before the restart and one from the post that finally got "Done" make 2. An attempt
  // that was refused but stored all the same would push this to 3 or more. Bob has not raced and
  // is not listed.
  EXPECT_EQ(Board(one.port(), "GetDataMultiplayerVG.php"), "Ann;Null;2\n");
}

// ---------------------------------------------------------------------------------------------
// Everything below does not depend on the storage backend.

class ServerPages : public testing::Test {
 protected:
  // Each server started within a test opens the same file, which lets tests run several at once or
  // one after another on shared data, each on a port of its own.
  std::unique_ptr<ServerUnderTest> Start(ServiceConfig sc = QuietServiceConfig(), HttpConfig hc = QuietHttpConfig()) {
    return std::make_unique<ServerUnderTest>("sqlite:" + dir_.path() + "/s.db", std::move(sc), std::move(hc));
  }
  // A new folder for each test. Servers are local variables of the test body, so they are
  // destroyed before this member is.
  TempDir dir_;
};

TEST_F(ServerPages, BoardsComeFromMemoryUntilAPostArrives) {
  // Two servers on one database file; the reader keeps boards for a long time.
  ServiceConfig longCache = QuietServiceConfig();
  // Much longer than the test takes, so a change on the reader's board cannot come from the copy
  // simply growing old.
  longCache.boardCache = std::chrono::seconds(60);
  auto reader = Start(longCache);
  auto writer = Start();
  ExpectDone(writer->port(), ScorePost("dev-a", kSecretA, "Ann", 500));
  // This request also puts the board into the reader's memory; without it the stale reply checked
  // below could not occur.
  EXPECT_EQ(Board(reader->port(), "GetScoreVG.php"), "Ann;Null;500\n");
  ExpectDone(writer->port(), ScorePost("dev-b", kSecretA, "Bob", 900));
  EXPECT_EQ(Board(reader->port(), "GetScoreVG.php"), "Ann;Null;500\n");  // the other server's post: not seen yet
  // A copy belongs to one particular request: limit 5 was not asked for before, so it is read from
  // the database and shows Bob already.
  EXPECT_EQ(Board(reader->port(), "GetScoreVG.php", "", 5), "Bob;Null;900\nAnn;Null;500\n");  // another board
  // A post accepted by the reader itself is on its next board.
  ExpectDone(reader->port(), ScorePost("dev-c", kSecretA, "Cleo", 700));
  // The reader's own post drops its stored copies. The reread board has Cleo and also Bob, whose
  // earlier post came through the other server.
  EXPECT_EQ(Board(reader->port(), "GetScoreVG.php"), "Bob;Null;900\nCleo;Null;700\nAnn;Null;500\n");

  // With a short time in memory, the other server's post shows up once that time is up: the
  // copy is read afresh (the first request after may still get the old one).
  ServiceConfig shortCache = QuietServiceConfig();
  shortCache.boardCache = std::chrono::milliseconds(100);
  auto quick = Start(shortCache);
  // Puts the top row into memory before Dan posts, so that the loop has an old copy to see
  // replaced.
  EXPECT_EQ(Board(quick->port(), "GetScoreVG.php", "", 1), "Bob;Null;900\n");
  ExpectDone(writer->port(), ScorePost("dev-d", kSecretA, "Dan", 990));
  std::string top;
  // Asks again every 20 ms for up to about 2 seconds, 20 times the cache time. A single wait and
  // request would not do, as an expired copy may be served once more while it is refreshed.
  for (int i = 0; i < 100 && top != "Dan;Null;990\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    top = Board(quick->port(), "GetScoreVG.php", "", 1);
  }
  EXPECT_EQ(top, "Dan;Null;990\n");
}

TEST_F(ServerPages, OffersFollowTheDate) {
  auto missions = LoadMissions(AssetPath("missions.json"));
  auto challenges = LoadChallenges(AssetPath("challenges.json"));
  int64_t day = 0;
  ASSERT_TRUE(ParseDay("2025-06-14", &day));
  for (int64_t d : {day, day + 1}) {
    // Each day needs its own server, because the pinned date is part of the configuration passed
    // at the start.
    ServiceConfig sc = QuietServiceConfig();
    sc.fixedDay = d;
    auto s = Start(sc);
    HttpResponse m = PostForm(s->port(), "/GetMissions.php", {{"table", "MissionsQelt"}});
    // The reply must equal the text computed here from the same asset files, so the service adds
    // nothing to it and picks the same entry.
    EXPECT_EQ(m.body, MissionText(missions, d));
    // Five separators mean six fields for a mission; the four checked below mean five for a
    // challenge.
    EXPECT_EQ(std::count(m.body.begin(), m.body.end(), ';'), 5);
    HttpResponse c = PostForm(s->port(), "/GetChallenge.php", {{"table", "ChallengeQelt"}});
    EXPECT_EQ(c.body, ChallengeText(challenges, d));
    EXPECT_EQ(std::count(c.body.begin(), c.body.end(), ';'), 4);
  }
  // Makes the comparisons in the loop meaningful: if both days had the same text, a server
  // ignoring its date would pass.
  EXPECT_NE(MissionText(missions, day), MissionText(missions, day + 1));
  // Without a pinned date the server's clock picks the day.
  ServiceConfig clock = QuietServiceConfig();
  // One hour after midnight in milliseconds, so the day number comes out right only if the
  // remainder is dropped. The lambda refers to the local variable day, which is declared before
  // the server and therefore outlives it.
  clock.nowMs = [&] { return day * 86'400'000 + 3'600'000; };
  auto s = Start(clock);
  EXPECT_EQ(PostForm(s->port(), "/GetMissions.php", {{"table", "MissionsQelt"}}).body, MissionText(missions, day));
}

TEST_F(ServerPages, LinksPictureCountryAndReadiness) {
  ServiceConfig sc = QuietServiceConfig();
  // Contains a query of its own, which must reach the Location header unchanged.
  sc.storeUrl = "https://store.example/velgrim?ref=share";
  auto s = Start(sc);
  uint16_t p = s->port();

  HttpResponse link = Http(p, "GET", "/Others/ChangeLink.php?index=0");
  EXPECT_EQ(link.status, 302);
  EXPECT_EQ(link.headers["location"], sc.storeUrl);
  // Only index 0 is shown to lead somewhere; another index is an unknown address and not a
  // redirect to the store.
  EXPECT_EQ(Http(p, "GET", "/Others/ChangeLink.php?index=1").status, 404);

  HttpResponse icon = Http(p, "GET", "/Others/Icons/IconQuobbly.png");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.headers["content-type"], "image/png");
  // The reply is decoded as an actual picture, because a correct content type alone would not
  // reveal damaged data.
  vg::Image img = vg::DecodeImage(reinterpret_cast<const uint8_t*>(icon.body.data()), icon.body.size());
  EXPECT_EQ(img.width, 256);
  EXPECT_EQ(img.height, 256);
  // Pixels are four bytes each with alpha last, so index 3 is the alpha of the top left pixel.
  EXPECT_EQ(img.pixels[3], 0);  // transparent rounded corner
  // Column 128 in row 92, at four bytes a pixel: the middle of the width, a little above the
  // middle of the height. Byte 3 must be fully opaque and byte 0, red, bright.
  const uint8_t* centre = img.Row(92) + 4 * 128;
  EXPECT_EQ(centre[3], 255);
  EXPECT_GT(centre[0], 200);  // the gold coin
  HttpResponse head = Http(p, "HEAD", "/Others/Icons/IconQuobbly.png");
  EXPECT_EQ(head.status, 200);
  // HEAD has to announce the size that GET delivers, without sending the picture.
  EXPECT_EQ(head.headers["content-length"], std::to_string(icon.body.size()));

  // The page the game's privacy-policy button opens.
  HttpResponse privacy = Http(p, "GET", "/Others/PrivacyPolicy.html");
  EXPECT_EQ(privacy.status, 200);
  EXPECT_EQ(privacy.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_NE(privacy.body.find("privacy policy"), std::string::npos);
  EXPECT_EQ(Http(p, "POST", "/Others/PrivacyPolicy.html").status, 405);

  // A point in Paris, so the answer must hold the country code FR in the element the game reads.
  HttpResponse geo = Http(p, "GET", "/maps/api/geocode/xml?latlng=48.8566,2.3522&sensor=true");
  EXPECT_EQ(geo.status, 200);
  EXPECT_NE(geo.body.find("<short_name>FR</short_name>"), std::string::npos);
  // A point in the open Pacific. No country is a normal answer with its own status text, unlike
  // the unreadable coordinates below, which give a 400.
  HttpResponse sea = Http(p, "GET", "/maps/api/geocode/xml?latlng=-40,-120&sensor=true");
  EXPECT_NE(sea.body.find("<status>ZERO_RESULTS</status>"), std::string::npos);
  HttpResponse bad = Http(p, "GET", "/maps/api/geocode/xml?latlng=abc&sensor=true");
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.body.find("<status>INVALID_REQUEST</status>"), std::string::npos);

  HttpResponse ready = Http(p, "GET", "/ready");
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(ready.body, "ready");
  EXPECT_EQ(Http(p, "GET", "/nothing/here").status, 404);

  // No store address configured: a clear refusal instead of a redirect to nowhere.
  auto bare = Start();
  // The address is known but cannot be served with this configuration, hence 503 and not the 404
  // given for an unknown index.
  HttpResponse none = Http(bare->port(), "GET", "/Others/ChangeLink.php?index=0");
  EXPECT_EQ(none.status, 503);
  EXPECT_EQ(none.body, "Refused: no store address configured");
}

TEST_F(ServerPages, EndpointsLiveUnderThePrefix) {
  ServiceConfig sc = QuietServiceConfig();
  // Written with slashes at both ends, the form that ParseOptions also produces from "/vg".
  sc.prefix = "/games/vg/";
  auto s = Start(sc);
  uint16_t p = s->port();
  EXPECT_EQ(PostForm(p, "/games/vg/PostScoreVG.php", ScorePost("dev-a", kSecretA, "Ann", 5)).body, "Done");
  // The address without the prefix must be unknown, or the setting would only add a second way in.
  EXPECT_EQ(PostForm(p, "/PostScoreVG.php", ScorePost("dev-a", kSecretA, "Ann", 5)).status, 404);
  EXPECT_EQ(Http(p, "GET", "/games/vg/Others/Icons/IconQuobbly.png").status, 200);
  EXPECT_EQ(Http(p, "GET", "/games/vg/maps/api/geocode/xml?latlng=52.5,13.4").status, 200);
  // Readiness stays at the root whatever the prefix, so a check needs no knowledge of it.
  EXPECT_EQ(Http(p, "GET", "/ready").status, 200);
}

TEST_F(ServerPages, HttpKeepAliveTimeoutsAndMalformedRequests) {
  HttpConfig hc = QuietHttpConfig();
  // The three times are far enough apart to tell which one applied: 300 ms for the first line, 600
  // ms for reading a request and 1500 ms of rest between requests.
  hc.lineTimeout = std::chrono::milliseconds(300);
  hc.readTimeout = std::chrono::milliseconds(600);
  hc.idleTimeout = std::chrono::milliseconds(1500);
  auto s = Start(QuietServiceConfig(), hc);
  uint16_t p = s->port();
  using namespace std::chrono_literals;

  // Two requests on one connection, the second asking to close.
  const std::string body = "table=MissionsQelt";
  const std::string req = "POST /GetMissions.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // The second request is the first with a header added: the head is cut before its blank line,
  // "Connection: close" is appended, then a new blank line and the body follow. Both are sent in
  // one go, so the server must keep the bytes it read beyond the first request.
  std::string both = RawExchange(p, req + req.substr(0, req.find("\r\n\r\n")) + "\r\nConnection: close\r\n\r\n" + body, 3s);
  size_t first = both.find("HTTP/1.1 200 OK");
  ASSERT_NE(first, std::string::npos) << both;
  // The search starts one character after the first hit, so the same status line is not found
  // twice.
  EXPECT_NE(both.find("HTTP/1.1 200 OK", first + 1), std::string::npos) << both;

  // A new connection that sends nothing is closed without a word once the line time is up...
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(RawExchange(p, "", 3s), "");
  // Above the line time of 300 ms but below the idle time of 1500 ms, so a server that applied the
  // idle time to a new connection would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  // ...one that has not finished its request line by then hears why...
  std::string line = RawExchange(p, "GET /rea", 3s);
  EXPECT_EQ(line.rfind("HTTP/1.1 408", 0), 0u) << line;
  // ...while a kept-alive connection may wait longer than that between two requests.
  int kept = IdleConnection("127.0.0.1", p);
  ASSERT_GE(kept, 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(send(kept, req.data(), req.size(), 0), static_cast<ssize_t>(req.size()));
    std::string got;
    char buf[2048];
    // Waits for the end of the head and 20 bytes of body. No mission text is shorter: a
    // one-character id, a ten-character date, four single digits and five separators make 20.
    // Asking for more could block on a connection that stays open.
    while (got.find("\r\n\r\n") == std::string::npos || got.size() < got.find("\r\n\r\n") + 4 + 20) {
      ssize_t n = recv(kept, buf, sizeof buf, 0);
      // 0 means that the server closed the connection and a negative value is an error; in both
      // cases the check below reports what had arrived.
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK", 0), 0u) << i << ": " << got;
    // 700 ms is longer than the line and read times and shorter than the idle time, so the second
    // request succeeds only if the idle time applies between requests.
    if (i == 0) std::this_thread::sleep_for(700ms);
  }
  close(kept);

  // A request that stops half-way is answered 408 when the read time is up.
  std::string slow = RawExchange(p, "POST /GetMissions.php HTTP/1.1\r\nHost: x\r\nContent-Length: 50\r\n\r\ntable=", 3s);
  // 50 bytes were announced and 6 sent. The client gets an answer and is not just cut off, since
  // its request line had been read.
  EXPECT_EQ(slow.rfind("HTTP/1.1 408", 0), 0u) << slow;
  EXPECT_NE(slow.find("Refused: request took too long"), std::string::npos);

  // A client that waits for 100 Continue gets it before the reply.
  std::string cont = RawExchange(p, "POST /GetMissions.php HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nConnection: close\r\n"
                                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, 3s);
  // The interim reply must come first in the stream, with the real one after it on the same
  // connection.
  EXPECT_EQ(cont.rfind("HTTP/1.1 100 Continue", 0), 0u) << cont;
  EXPECT_NE(cont.find("HTTP/1.1 200 OK"), std::string::npos);

  EXPECT_EQ(RawExchange(p, "BLAH\r\n\r\n", 3s).rfind("HTTP/1.1 400", 0), 0u);
  // A header that is too large and, below, an address that is too long lead to the same status,
  // 431.
  EXPECT_EQ(RawExchange(p, "GET /ready HTTP/1.1\r\nX: " + std::string(20000, 'x') + "\r\n\r\n", 3s).rfind("HTTP/1.1 431", 0), 0u);
  EXPECT_EQ(RawExchange(p, "GET /" + std::string(9000, 'r') + " HTTP/1.1\r\n\r\n", 3s).rfind("HTTP/1.1 431", 0), 0u);
  EXPECT_EQ(Http(p, "GET", "/ready").status, 200);  // and the server is still fine
}

TEST_F(ServerPages, HeadRepliesCarryNoBody) {
  auto s = Start();
  uint16_t p = s->port();
  using namespace std::chrono_literals;
  struct Case {
    std::string request;
    int status;
    // HEAD must announce this length although nothing follows the head. For refusals it is the
    // size of the refusal text, so errors obey the same rule as pages.
    size_t length;  // what the same GET carries
  };
  const Case cases[] = {
      {"HEAD /ready HTTP/1.1\r\nHost: x\r\n", 200, Http(p, "GET", "/ready").body.size()},
      {"HEAD /Others/Icons/IconQuobbly.png HTTP/1.1\r\nHost: x\r\n", 200,
       Http(p, "GET", "/Others/Icons/IconQuobbly.png").body.size()},
      {"HEAD /PostScoreVG.php HTTP/1.1\r\nHost: x\r\n", 405, std::string("Refused: use POST").size()},
      {"HEAD /nothing HTTP/1.1\r\nHost: x\r\n", 404, std::string("Refused: no such address").size()},
      {"HEAD /ready HTTP/1.1\r\nX: " + std::string(9000, 'x') + "\r\n", 431,
       std::string("Refused: header too large").size()},
  };
  for (const auto& c : cases) {
    // The stored requests end after their last header, so the closing line and the blank line are
    // added here. Asking the server to close ends the exchange without waiting for a timeout.
    std::string got = RawExchange(p, c.request + "Connection: close\r\n\r\n", 3s);
    size_t end = got.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << got;
    EXPECT_EQ(got.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << got;
    EXPECT_NE(got.find("Content-Length: " + std::to_string(c.length) + "\r\n"), std::string::npos) << got;
    // Whatever follows the blank line would be a body. On a connection kept open, a client would
    // take such bytes for the start of the next reply.
    EXPECT_EQ(got.substr(end + 4), "") << c.request.substr(0, 40);
  }
}

TEST_F(ServerPages, AnIdleFloodFromOneAddressLeavesRoomForOthers) {
  HttpConfig hc = QuietHttpConfig();
  // Together with the total of 40 this means that five addresses would be enough to fill the
  // server if no places were held back.
  hc.maxPerAddress = 8;
  hc.maxConnections = 40;  // the last 4 only for addresses that hold none
  hc.lineTimeout = std::chrono::seconds(30);  // only the caps can let anyone else in
  auto s = Start(QuietServiceConfig(), hc);
  uint16_t p = s->port();
  using namespace std::chrono_literals;
  std::vector<std::pair<std::string, int>> flood;
  // Opens connections that send nothing and keeps each with its source address, so they can be
  // counted and closed later. Failed attempts are stored as negative numbers and skipped in both
  // places.
  auto open = [&](const std::string& from, int n) {
    for (int i = 0; i < n; ++i) flood.emplace_back(from, IdleConnection(from, p));
  };
  auto stillOpen = [&](const std::string& from) {
    int n = 0;
    // A connection counts as open if the server has not closed it within 20 ms. Counting on the
    // client side is needed because a connection over the cap is accepted first and then closed.
    for (auto& [source, fd] : flood) n += source == from && fd >= 0 && !ClosedByServer(fd, 20ms);
    return n;
  };

  open("127.0.0.1", 60);
  // Uses an address outside the flood. Its connection must be gone again later, as the count of 37
  // below does not include it.
  EXPECT_EQ(HttpFrom("127.0.0.2", p, "GET", "/ready").status, 200);
  EXPECT_EQ(stillOpen("127.0.0.1"), 8);  // the rest were closed at once

  // Five more busy addresses fill the server up to its reserve, then one connection each
  // for addresses that hold none: a newcomer still gets in.
  for (const char* from : {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}) open(from, 20);
  int held = 0;
  for (const char* from : {"127.0.0.1", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
    held += stillOpen(from);
  }
  // Four addresses hold 8 each, which makes 32. The next gets 4 before the total reaches 36, where
  // the reserve begins, and the last gets a single place from the reserve because it held none: 32
  // + 4 + 1 = 37.
  EXPECT_EQ(held, 37);
  // Takes the 38th of the 40 places, so the reserve still works after a flooding address has used
  // part of it.
  EXPECT_EQ(HttpFrom("127.0.0.2", p, "GET", "/ready").status, 200);

  // Once the flood lets go, its address is welcome again.
  for (auto& [source, fd] : flood) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  // The server learns of the closed connections only as it gets round to them, so the request is
  // repeated for up to about 2 seconds.
  for (int i = 0; i < 100 && status != 200; ++i) {
    status = HttpFrom("127.0.0.1", p, "GET", "/ready").status;
    if (status != 200) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(status, 200);
}

TEST_F(ServerPages, TheScoresFileIsPrivate) {
  // Under this mask a file created in the ordinary way would end up as 0644, so 0600 can only come
  // from the server's own care. The mask belongs to the whole process and is put back at the end.
  mode_t before = umask(022);
  {
    auto s = Start();
    ExpectDone(s->port(), ScorePost("dev-a", kSecretA, "Ann", 5));
    // SQLite's -wal and -shm files hold or index recent data too, so they need the same mode. They
    // are checked while the server is running, because SQLite normally removes them when the last
    // connection closes.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      struct stat st {};
      ASSERT_EQ(stat((dir_.path() + "/s.db" + suffix).c_str(), &st), 0) << suffix;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
    }
  }
  umask(before);
}

}  // namespace
}  // namespace velgrim::server::test
