// The friends service on the real server, against both stores: logins and tokens, who may see
// what, friendship by invitation, the best score that keeps the higher, pictures, app requests.
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/picture.h"
#include "tests/server/support.h"

namespace velgrim::server::test {
namespace {

using nlohmann::json;

// Two different secrets, 32 and 36 characters long, both accepted at login. The tests use one as
// the right secret of a device and the other as the wrong one.
const std::string kSecretA = "0123456789abcdef0123456789abcdef";
const std::string kSecretB = "fedcba9876543210fedcba9876543210ffff";
// Has the length and the hex digits of a real token, so it is refused for being unknown and not
// for its form.
const std::string kUnknownToken(64, 'a');

// What a login gives back for later calls. The three strings are empty when the login failed, so
// calls made with such an account go out without a token.
struct Account {
  std::string token, id, code;
};

// Parses without throwing, so a reply that isn't JSON is reported with its status and body. The
// discarded value is still returned, and looking up a key in it throws; a caller that wants to go
// on must check is_object first, as Login does.
json Parse(const HttpResponse& r) {
  json j = json::parse(r.body, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << r.status << " " << r.body;
  return j;
}

// Returns a readable text instead of failing when there is no error object, so the caller's
// comparison fails and shows the body that came.
std::string ErrorMessage(const HttpResponse& r) {
  json j = json::parse(r.body, nullptr, false);
  if (j.is_discarded() || !j.contains("error")) return "(no error: " + r.body + ")";
  return j["error"]["message"].get<std::string>();
}

// An RGB picture of `w` × `h` whose pixels `fill` gives.
template <typename Fill>
DecodedPicture Pixels(uint32_t w, uint32_t h, Fill fill) {
  DecodedPicture p;
  p.width = w;
  p.height = h;
  // Three bytes a pixel, row after row without padding. The widening comes before the
  // multiplication so that large sizes don't wrap in 32 bits. In a picture 300 wide, the pixel at
  // x 100, y 1 starts at byte (300 + 100) * 3 = 1200.
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) fill(x, y, p.rgb.data() + (static_cast<size_t>(y) * w + x) * 3);
  }
  return p;
}

// Compresses at quality 90 with full colour resolution, so colours aren't averaged across the
// edges of the bands. The zero after the width means rows without padding. The library allocates
// the output, which is why it is copied into the string before tjFree. A failed compression gives
// an empty string.
std::string Jpeg(const DecodedPicture& p) {
  tjhandle h = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(h, p.rgb.data(), static_cast<int>(p.width), 0, static_cast<int>(p.height), TJPF_RGB, &out, &size,
                       TJSAMP_444, 90, 0);
  std::string bytes = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
  tjFree(out);
  tjDestroy(h);
  return bytes;
}

// Three vertical bands: red, green, blue. Only the green one is in the central square.
DecodedPicture Bands() {
  // The picture is 300 by 100, so the central square covers x from 100 to 199, exactly the green
  // band. A crop that is off by some pixels would bring in red or blue.
  return Pixels(300, 100, [](uint32_t x, uint32_t, uint8_t* px) {
    px[0] = x < 100 ? 255 : 0;
    px[1] = x >= 100 && x < 200 ? 255 : 0;
    px[2] = x >= 200 ? 255 : 0;
  });
}

// A PNG whose header claims `w` × `h`, with a tiny body.
std::string PngClaiming(uint32_t w, uint32_t h) {
  std::string png = EncodePng(Pixels(4, 4, [](uint32_t, uint32_t, uint8_t* px) { px[0] = px[1] = px[2] = 9; }));
  // Overwrites four bytes with the highest byte first, the order PNG uses for its numbers.
  auto put = [&png](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  // The signature takes 8 bytes and the chunk's length and type 4 each, so the width starts at 16
  // and the height at 20. The header data is 13 bytes long, which puts its checksum at 29; the 17
  // bytes summed from 12 on are the type and that data.
  put(16, w);
  put(20, h);
  // The header's checksum covers its type and data: made to match, so only the size is wrong.
  put(29, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
  return png;
}

// Gives each test its own server on the storage named by the parameter, with a clock the test
// moves by hand. The helpers speak to it over HTTP as a client would; Rows alone looks straight
// into the storage, to show that a refused call left nothing behind.
class FriendsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip or a fatal failure in the base set-up returns from that function alone, so it has to
    // be checked here before a server is built on an address that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    ServiceConfig sc = QuietServiceConfig();
    // The server calls back into the fixture for the time, so tokens expire when a test advances
    // now_ and no test has to wait.
    sc.nowMs = [this] { return now_.load(); };
    sc.tokenTtlSeconds = 3600;
    server_ = std::make_unique<ServerUnderTest>(url_, std::move(sc));
  }

  uint16_t port() const { return server_->port(); }

  // Puts the service's prefix before the path. An empty token or content type leaves out its
  // header altogether, which is how login is called without a token.
  HttpResponse Call(const std::string& method, const std::string& path, const std::string& token,
                    const std::string& body = {}, const std::string& contentType = {}) {
    Fields headers;
    if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
    if (!contentType.empty()) headers.emplace_back("Content-Type", contentType);
    return Http(port(), method, "/graph" + path, body, headers);
  }
  HttpResponse Get(const std::string& path, const std::string& token) { return Call("GET", path, token); }
  HttpResponse Post(const std::string& path, const std::string& token, const Fields& form) {
    return Call("POST", path, token, EncodeForm(form));
  }
  HttpResponse Upload(const std::string& path, const std::string& token, const std::string& bytes,
                      const std::string& field = "image") {
    // The boundary here must be the same as in the content type below, and the two dashes after
    // the last one close the body. The field name can be changed to test an upload under the wrong
    // name.
    std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"" + field +
                       "\"; filename=\"Screenshot.png\"\r\nContent-Type: image/png\r\n\r\n" + bytes + "\r\n--XyZ--\r\n";
    return Call("POST", path, token, body, "multipart/form-data; boundary=XyZ");
  }

  // Logs in, creating the account on a device's first call. It returns a value and so can't use
  // ASSERT; a refused login is recorded as a failure and gives an empty account.
  Account Login(const std::string& device, const std::string& secret = kSecretA) {
    HttpResponse r = Post("/login", "", {{"idUser", device}, {"secret", secret}});
    EXPECT_EQ(r.status, 200) << r.body;
    json j = Parse(r);
    if (!j.is_object() || !j.contains("access_token")) return {};
    return {j["access_token"], j["id"], j["invite_code"]};
  }

  // A new account has no first name until one is posted, so tests that compare names start from
  // here instead of Login.
  Account Player(const std::string& device, const std::string& name) {
    Account a = Login(device);
    EXPECT_EQ(Post("/me", a.token, {{"first_name", name}}).status, 200);
    return a;
  }

  // The order matters: the first player asks with the other's code, and just then does the other
  // have a request to accept by id. The ASSERTs end this helper alone; the calling test goes on
  // after a failure.
  void MakeFriends(const Account& a, const Account& b) {
    ASSERT_EQ(Parse(Post("/me/friends", a.token, {{"code", b.code}}))["status"], "pending");
    ASSERT_EQ(Parse(Post("/me/friends", b.token, {{"id", a.id}}))["status"], "friends");
  }

  void PostScore(const Account& a, int64_t score) {
    HttpResponse r = Post("/me/scores", a.token, {{"score", std::to_string(score)}});
    ASSERT_EQ(r.status, 200) << r.body;
  }

  // Everything an account can see of itself; a refused call must leave it as it was.
  std::string State(const Account& a) {
    // Joins status and body of seven reads into one text, so two snapshots compare as strings.
    // Statuses are included because a missing picture is a 404 and must stay one. The token isn't
    // part of the text, so a snapshot taken after a new login can be compared with an earlier one.
    std::string s;
    for (const char* path : {"/me?fields=first_name,invite_code", "/me/picture", "/me/scores",
                             "/app/scores?fields=score,user.limit(30)", "/me/friends", "/me/friendrequests",
                             "/me/apprequests"}) {
      HttpResponse r = Get(path, a.token);
      s += std::to_string(r.status) + " " + r.body + "\n";
    }
    return s;
  }

  // Needs a query that gives one row with one number, such as a count. The -1 remains if the
  // callback isn't run, and no count can equal it.
  int64_t Rows(const char* sql) {
    int64_t n = -1;
    server_->storage().Read([&](SqlSession& s) { n = std::stoll(*s.Run(sql, {})[0][0]); });
    return n;
  }

  // Milliseconds, atomic because server threads may read it while the test changes it. It is
  // declared before server_, so it is destroyed after it and the server's clock callback stays
  // valid to the end.
  std::atomic<int64_t> now_{1'760'000'000'000};
  std::unique_ptr<ServerUnderTest> server_;
};

TEST_P(FriendsTest, OneAccountPerDeviceProvenByItsSecret) {
  HttpResponse first = Post("/login", "", {{"idUser", "dev-a"}, {"secret", kSecretA}});
  ASSERT_EQ(first.status, 200);
  json a = Parse(first);
  EXPECT_TRUE(a["new_account"].get<bool>());
  EXPECT_TRUE(a["first_name"].is_null());
  EXPECT_EQ(a["expires_in"], 3600);
  EXPECT_EQ(a["access_token"].get<std::string>().size(), 64u);
  EXPECT_EQ(a["id"].get<std::string>().size(), 15u);

  // A second login finds the same account: id and invitation code stay, while the token is a new
  // one and the earlier token still works.
  json again = Parse(Post("/login", "", {{"idUser", "dev-a"}, {"secret", kSecretA}}));
  EXPECT_FALSE(again["new_account"].get<bool>());
  EXPECT_EQ(again["id"], a["id"]);
  EXPECT_EQ(again["invite_code"], a["invite_code"]);
  EXPECT_NE(again["access_token"], a["access_token"]);
  EXPECT_EQ(Get("/me", a["access_token"]).status, 200) << "an earlier token stays valid";

  // Another secret for the same device opens nothing and makes nothing.
  HttpResponse wrong = Post("/login", "", {{"idUser", "dev-a"}, {"secret", kSecretB}});
  EXPECT_EQ(wrong.status, 403);
  EXPECT_EQ(ErrorMessage(wrong), "wrong secret");
  EXPECT_EQ(Rows("SELECT count(*) FROM vg_accounts"), 1);

  // A device the score server knows already: its score posts' secret is the one that counts.
  ASSERT_EQ(PostForm(port(), "/PostScoreVG.php",
                     {{"table", "useVelgrim"}, {"idUser", "dev-scored"}, {"name", "Sam"}, {"avatar", "Null"},
                      {"score", "10"}, {"country", "Null"}, {"win", "0"}, {"lose", "0"}, {"fail", "0"},
                      {"secret", kSecretB}})
                .body,
            "Done");
  // The score post made a player but no account, so the count of 1 below is still dev-a's. The
  // refused login must not create an account on its way; the same device with the matching secret
  // then gets in.
  EXPECT_EQ(Post("/login", "", {{"idUser", "dev-scored"}, {"secret", kSecretA}}).status, 403);
  EXPECT_EQ(Rows("SELECT count(*) FROM vg_accounts"), 1);
  EXPECT_EQ(Post("/login", "", {{"idUser", "dev-scored"}, {"secret", kSecretB}}).status, 200);


  // And the other way round: a device that logged in first posts scores with its account's secret.
  Login("dev-early", kSecretA);
  // The secret has to stay last in this list, because the retry below replaces it through back().
  Fields post = {{"table", "useVelgrim"}, {"idUser", "dev-early"}, {"name", "Eli"}, {"avatar", "Null"},
                 {"score", "10"},         {"country", "Null"},     {"win", "0"},    {"lose", "0"},
                 {"fail", "0"},           {"secret", kSecretB}};
  HttpResponse refused = PostForm(port(), "/PostScoreVG.php", post);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "Refused: wrong secret");
  EXPECT_EQ(Rows("SELECT count(*) FROM vg_players WHERE id_user = 'dev-early'"), 0);
  post.back().second = kSecretA;
  EXPECT_EQ(PostForm(port(), "/PostScoreVG.php", post).body, "Done");

  // Only the newest five tokens of an account work.
  std::string oldest = Login("dev-b").token;
  // With the first token these make five, so the oldest still works. The sixth login below pushes
  // out exactly that one, and the table holds five rows again.
  for (int i = 0; i < 4; ++i) Login("dev-b");
  EXPECT_EQ(Get("/me", oldest).status, 200);
  Account newest = Login("dev-b");
  EXPECT_EQ(Get("/me", oldest).status, 401);
  EXPECT_EQ(Get("/me", newest.token).status, 200);
  EXPECT_EQ(Rows("SELECT count(*) FROM vg_tokens WHERE account = (SELECT id FROM vg_accounts WHERE id_user = 'dev-b')"),
            5);
}

// Tries bad credentials on reads and writes alike, then an expired token and one ended by logout.
// The snapshot taken at the start shows that no refused write got through.
TEST_P(FriendsTest, EveryCallNeedsAValidToken) {
  Account a = Player("dev-a", "Mira");
  PostScore(a, 500);
  std::string before = State(a);

  struct Case {
    const char* what;
    Fields headers;
    const char* message;
  };
  // Just a missing header has its own message. A malformed token and a well-formed unknown one get
  // the same answer, so the reply doesn't tell them apart.
  const Case cases[] = {
      {"no header", {}, "missing token"},
      {"another scheme", {{"Authorization", "Basic " + a.token}}, "bad token"},
      {"too short", {{"Authorization", "Bearer abc"}}, "bad token"},
      {"not hex", {{"Authorization", "Bearer " + std::string(64, 'z')}}, "bad token"},
      {"unknown", {{"Authorization", "Bearer " + kUnknownToken}}, "bad token"},
      {"its hash instead", {{"Authorization", "Bearer " + std::string(a.token.rbegin(), a.token.rend())}}, "bad token"},
  };
  for (const Case& c : cases) {
    for (const char* path : {"/me", "/me/scores", "/me/friends"}) {
      HttpResponse get = Http(port(), "GET", std::string("/graph") + path, {}, c.headers);
      EXPECT_EQ(get.status, 401) << c.what << " " << path;
      EXPECT_EQ(ErrorMessage(get), c.message) << c.what;
      EXPECT_NE(get.body.find("OAuthException"), std::string::npos);
    }
    Fields headers = c.headers;
    HttpResponse post = Http(port(), "POST", "/graph/me/scores", "score=9999", headers);
    EXPECT_EQ(post.status, 401) << c.what;
    EXPECT_EQ(Http(port(), "POST", "/graph/me", "first_name=Eve", headers).status, 401) << c.what;
  }
  EXPECT_EQ(State(a), before);

  // Past its time the token is refused, and what it tries changes nothing.
  now_ += 3600 * 1000;
  // The clock has moved by exactly the lifetime, 3600 seconds or 3,600,000 ms, since the token was
  // issued. A token whose age equals its lifetime therefore already counts as expired.
  HttpResponse late = Post("/me/scores", a.token, {{"score", "9999"}});
  EXPECT_EQ(late.status, 401);
  EXPECT_EQ(ErrorMessage(late), "token expired");
  EXPECT_EQ(ErrorMessage(Get("/me", a.token)), "token expired");
  // Expiry ends the token, not the account: a new login returns the same id with its data as
  // before.
  Account fresh = Login("dev-a");
  EXPECT_EQ(fresh.id, a.id);
  EXPECT_EQ(State(fresh), before);

  // A token ended by logout is gone.
  EXPECT_EQ(Call("POST", "/logout", fresh.token).status, 200);
  EXPECT_EQ(Get("/me", fresh.token).status, 401);
}

TEST_P(FriendsTest, OnlyOwnAndFriendsDataCanBeRead) {
  Account a = Player("dev-a", "Mira");
  Account b = Player("dev-b", "Bo");
  Account c = Player("dev-c", "Cleo");
  // Mira and Cleo are friends and Bo is friends with nobody, so the same test can show a stranger
  // refused and a friend let in.
  MakeFriends(a, c);
  PostScore(a, 700);
  PostScore(b, 800);
  PostScore(c, 600);
  std::string png = EncodePng(Bands());
  ASSERT_EQ(Upload("/me/picture", a.token, png).status, 200);
  std::string aBefore = State(a), cBefore = State(c);

  // b is nobody to a: a's scores and picture are closed to b's token, as is every made-up id.
  for (const std::string& id : {a.id, std::string("999999999999999"), std::string("000000000000001"),
                                std::string("me2"), std::string(64, '7'), c.id}) {
    // Existing strangers and made-up ids get the same status and the same message, so the answer
    // doesn't reveal whether an id exists.
    for (const std::string& what : {std::string("/scores"), std::string("/picture?g&width=128&height=128")}) {
      HttpResponse r = Get("/" + id + what, b.token);
      EXPECT_EQ(r.status, 403) << id << what << ": " << r.body;
      EXPECT_EQ(ErrorMessage(r), "not a friend");
    }
  }
  // All three have posted scores, but the board of a player without friends holds just that
  // player's own row.
  json board = Parse(Get("/app/scores?fields=score,user.limit(30)", b.token));
  ASSERT_EQ(board["data"].size(), 1u);
  EXPECT_EQ(board["data"][0]["user"]["id"], b.id);

  // b's writes land on b alone.
  EXPECT_EQ(Post("/me/friends/remove", b.token, {{"id", c.id}}).status, 200);
  HttpResponse invite = Post("/me/apprequests", b.token, {{"to", a.id}, {"message", "hi"}});
  EXPECT_EQ(invite.status, 403);
  EXPECT_EQ(ErrorMessage(invite), "not a friend");
  EXPECT_EQ(Rows("SELECT count(*) FROM vg_apprequests"), 0);
  // Bo's removal of Cleo was answered with 200 although there was nothing to remove. These
  // snapshots show that it didn't end Cleo's friendship with Mira, and that the refused invitation
  // reached nobody.
  EXPECT_EQ(State(a), aBefore);
  EXPECT_EQ(State(c), cBefore);

  // A friend reads both; what a reads of c is c's own.
  json cScores = Parse(Get("/" + c.id + "/scores", a.token));
  ASSERT_EQ(cScores["data"].size(), 1u);
  EXPECT_EQ(cScores["data"][0]["score"], 600);
  EXPECT_EQ(cScores["data"][0]["user"]["name"], "Cleo");
  HttpResponse aPicture = Get("/" + a.id + "/picture?g&width=128&height=128", c.token);
  EXPECT_EQ(aPicture.status, 200);
  EXPECT_EQ(aPicture.headers["content-type"], "image/png");
}

TEST_P(FriendsTest, FriendshipNeedsBothSides) {
  Account a = Player("dev-a", "Mira");
  Account b = Player("dev-b", "Bo");
  PostScore(a, 100);
  PostScore(b, 200);

  // The answer to a request already tells the asker the other's id and name, but scores stay
  // closed until the other side agrees.
  json asked = Parse(Post("/me/friends", a.token, {{"code", b.code}}));
  EXPECT_EQ(asked["status"], "pending");
  EXPECT_EQ(asked["id"], b.id);
  EXPECT_EQ(asked["name"], "Bo");
  // Asking again, or in the other letter case, changes nothing.
  std::string lower = b.code;
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The code is entered in lower case with a dash after the fourth character, as in abcd-efgh, and
  // must lead to the same account. It also must not turn the pending request into a friendship,
  // since it comes from the same side.
  EXPECT_EQ(Parse(Post("/me/friends", a.token, {{"code", lower.substr(0, 4) + "-" + lower.substr(4)}}))["status"],
            "pending");
  EXPECT_EQ(Get("/" + b.id + "/scores", a.token).status, 403);
  EXPECT_EQ(Get("/" + a.id + "/scores", b.token).status, 403);
  // One request is seen from both ends: incoming for the player asked and outgoing for the one who
  // asked. The repeated asking has not made a second row.
  json incoming = Parse(Get("/me/friendrequests", b.token));
  ASSERT_EQ(incoming["data"].size(), 1u);
  EXPECT_EQ(incoming["data"][0]["id"], a.id);
  EXPECT_EQ(incoming["data"][0]["direction"], "incoming");
  EXPECT_EQ(Parse(Get("/me/friendrequests", a.token))["data"][0]["direction"], "outgoing");
  EXPECT_EQ(Parse(Get("/me/friends", a.token))["data"].size(), 0u);

  // Accepting by id works because a request from that id is waiting; the refusals further down
  // show the same call without one.
  EXPECT_EQ(Parse(Post("/me/friends", b.token, {{"id", a.id}}))["status"], "friends");
  EXPECT_EQ(Parse(Get("/" + b.id + "/scores", a.token))["data"][0]["score"], 200);
  EXPECT_EQ(Parse(Get("/" + a.id + "/scores", b.token))["data"][0]["score"], 100);
  EXPECT_EQ(Parse(Get("/me/friends", a.token))["data"][0]["name"], "Bo");
  EXPECT_EQ(Parse(Get("/me/friendrequests", b.token))["data"].size(), 0u);
  EXPECT_EQ(Parse(Get("/app/scores", a.token))["data"].size(), 2u);

  // Either side ends it for both.
  EXPECT_EQ(Post("/me/friends/remove", b.token, {{"id", a.id}}).status, 200);
  EXPECT_EQ(Get("/" + b.id + "/scores", a.token).status, 403);
  EXPECT_EQ(Get("/" + a.id + "/scores", b.token).status, 403);

  // Entering each other's codes is the other way to agree.
  EXPECT_EQ(Parse(Post("/me/friends", b.token, {{"code", a.code}}))["status"], "pending");
  // The second code meets the request left by the first, so the two agree at once with no separate
  // acceptance.
  EXPECT_EQ(Parse(Post("/me/friends", a.token, {{"code", b.code}}))["status"], "friends");
  EXPECT_EQ(Get("/" + a.id + "/scores", b.token).status, 200);

  Account c = Player("dev-c", "Cleo");
  std::string cBefore = State(c);
  struct Refusal {
    Fields form;
    int status;
    const char* message;
  };
  // ABCDEFGH has the right form but belongs to nobody, hence 404, while ABCDEFG0 has the right
  // length but a character that codes don't use, hence 400. A form must carry exactly one of code
  // and id: none and both get the same message.
  const Refusal refusals[] = {
      {{{"code", c.code}}, 400, "own code"},
      {{{"code", "ABCDEFGH"}}, 404, "unknown code"},
      {{{"code", "ABC"}}, 400, "bad code"},
      {{{"code", "ABCDEFG0"}}, 400, "bad code"},
      {{{"id", a.id}}, 404, "no request from that id"},
      {{{"id", "12"}}, 400, "bad id"},
      {{}, 400, "missing code"},
      {{{"code", a.code}, {"id", a.id}}, 400, "missing code"},
  };
  for (const Refusal& r : refusals) {
    HttpResponse got = Post("/me/friends", c.token, r.form);
    EXPECT_EQ(got.status, r.status) << r.message << ": " << got.body;
    EXPECT_EQ(ErrorMessage(got), r.message);
  }
  EXPECT_EQ(State(c), cBefore);
}

TEST_P(FriendsTest, TheStoredScoreKeepsTheHigher) {
  struct Case {
    int64_t stored;  // -1: none yet
    int64_t posted;
    int64_t kept;
  };
  // Covers a lower, a higher, a first and an equal score. The first score of 0 matters because it
  // must create a row, not be taken for no score.
  const Case cases[] = {{1000, 900, 1000}, {800, 900, 900}, {-1, 0, 0}, {500, 500, 500}};
  int n = 0;
  for (const Case& c : cases) {
    // The counter gives each case a device of its own, so a score from an earlier case can't
    // decide a later one.
    Account a = Login("dev-" + std::to_string(n++));
    if (c.stored >= 0) PostScore(a, c.stored);
    PostScore(a, c.posted);
    json got = Parse(Get("/" + a.id + "/scores", a.token));
    ASSERT_EQ(got["data"].size(), 1u);
    EXPECT_EQ(got["data"][0]["score"], c.kept) << c.stored << " then " << c.posted;
    EXPECT_EQ(got["data"][0]["user"]["id"], a.id);
    EXPECT_EQ(got["data"][0]["user"]["name"], "Player");
  }
  Account fresh = Login("dev-new");
  EXPECT_EQ(Parse(Get("/me/scores", fresh.token))["data"].size(), 0u);
  // Each of these gets a 400, and the read after the loop shows that none of them left a score row
  // behind.
  for (const std::string& bad : {std::string("-1"), std::string("12.5"), std::string(""), std::string("10000001")}) {
    HttpResponse r = Post("/me/scores", fresh.token, {{"score", bad}});
    EXPECT_EQ(r.status, 400) << bad;
  }
  EXPECT_EQ(Parse(Get("/me/scores", fresh.token))["data"].size(), 0u);
}

TEST_P(FriendsTest, FriendsScoresAreTheBest30WithNamesAndPictures) {
  Account me = Player("dev-me", "Mira");
  PostScore(me, 1500);
  ASSERT_EQ(Upload("/me/picture", me.token, EncodePng(Bands())).status, 200);
  // Gives scores from 100 for Friend 0 to 3100 for Friend 30. With the player's own 1500 that
  // makes 32 rows, and Friend 14 also has 1500, so the board contains a tie.
  for (int i = 0; i < 31; ++i) {
    Account f = Player("dev-f" + std::to_string(i), "Friend " + std::to_string(i));
    MakeFriends(me, f);
    PostScore(f, 100 * (i + 1));
  }
  Account stranger = Player("dev-x", "Xan");
  PostScore(stranger, 99999);
  Account silent = Player("dev-silent", "Sil");  // a friend without a score is not on the board
  MakeFriends(me, silent);

  json board = Parse(Get("/app/scores?fields=score,user.limit(30)", me.token));
  ASSERT_EQ(board["data"].size(), 30u);
  EXPECT_EQ(board["data"][0]["score"], 3100);
  EXPECT_EQ(board["data"][0]["user"]["name"], "Friend 30");
  // The picture address is present just for players who uploaded one, which here is the player
  // alone.
  EXPECT_FALSE(board["data"][0]["user"].contains("picture"));
  // Starts at the highest value so that the first row passes. The comparison in the loop allows
  // equal neighbours because of the tie at 1500.
  int64_t last = INT64_MAX;
  bool sawMe = false;
  for (const auto& row : board["data"]) {
    EXPECT_LE(row["score"].get<int64_t>(), last);
    last = row["score"];
    EXPECT_NE(row["user"]["id"], stranger.id);
    if (row["user"]["id"] == me.id) {
      sawMe = true;
      EXPECT_EQ(row["user"]["picture"], "/" + me.id + "/picture?g&width=128&height=128");
    }
  }
  EXPECT_TRUE(sawMe);
  // Sorted from the top, the rows left out are 200 and 100, so the thirtieth is 300.
  EXPECT_EQ(last, 300) << "the two lowest of 32 rows are cut";
  EXPECT_EQ(Parse(Get("/app/scores?fields=score,user.limit(5)", me.token))["data"].size(), 5u);
  // A limit above 30 is refused and not quietly lowered, and so is a field the board doesn't
  // offer.
  EXPECT_EQ(Get("/app/scores?fields=score,user.limit(31)", me.token).status, 400);
  EXPECT_EQ(Get("/app/scores?fields=password", me.token).status, 400);
  // The 31 friends with scores and the one without make 32; the player isn't counted among them.
  EXPECT_EQ(Parse(Get("/me/friends", me.token))["summary"]["total_count"], 32);
}

TEST_P(FriendsTest, PicturesAreCheckedAndEncodedAfresh) {
  Account a = Player("dev-a", "Mira");
  // The central square of the bands is green, whichever format it came in.
  for (const std::string& upload : {EncodePng(Bands()), Jpeg(Bands())}) {
    ASSERT_EQ(Upload("/me/picture", a.token, upload).status, 200);
    HttpResponse served = Get("/me/picture?type=square&height=128&width=128", a.token);
    ASSERT_EQ(served.status, 200);
    EXPECT_EQ(served.headers["content-type"], "image/png");
    // The served bytes must differ from the upload even when that was a PNG too, since the picture
    // is decoded, cropped and encoded again.
    EXPECT_NE(served.body, upload);
    std::string error;
    auto picture = DecodePicture(served.body, PictureLimits{}, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, 128u);
    EXPECT_EQ(picture->height, 128u);
    // Samples the first, middle and last pixel. The buffer has 128 * 128 * 3 = 49152 bytes, and
    // half of that, 24576, divides by three, so the index falls on a red byte. The margin of 8
    // allows for JPEG's loss.
    for (size_t at : {size_t{0}, picture->rgb.size() / 2, picture->rgb.size() - 3}) {
      EXPECT_LE(picture->rgb[at], 8);
      EXPECT_GE(picture->rgb[at + 1], 247);
      EXPECT_LE(picture->rgb[at + 2], 8);
    }
  }
  // The picture kept from the last good upload; after the refused uploads below, the same bytes
  // must still be served.
  std::string kept = Get("/me/picture", a.token).body;
  std::string before = State(a);

  std::string png = EncodePng(Bands());
  std::string jpeg = Jpeg(Bands());
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"text", "hello, this is no picture", "not a picture"},
      {"empty", "", "not a picture"},
      {"PNG signature and rubbish", png.substr(0, 8) + std::string(500, 'x'), "not a picture"},
      {"PNG cut short", png.substr(0, png.size() / 2), "not a picture"},
      {"PNG with a broken data checksum", [&] {
         std::string p = png;
         // A PNG ends with a closing chunk of 12 bytes, and the 4 before it are the data chunk's
         // checksum. Twenty from the end is thus inside the data, which then no longer matches
         // that checksum.
         p[p.size() - 20] ^= 0x55;
         return p;
       }(), "not a picture"},
      {"JPEG cut short", jpeg.substr(0, jpeg.size() / 2), "not a picture"},
      {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", "not a picture"},
      {"PNG claiming 3000 x 3000", PngClaiming(3000, 3000), "picture too large"},
      {"PNG claiming 100000 x 1", PngClaiming(100000, 1), "picture too large"},
  };
  for (const Case& c : cases) {
    HttpResponse r = Upload("/me/picture", a.token, c.bytes);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    EXPECT_EQ(ErrorMessage(r), c.message) << c.what;
  }
  // The same good picture under another field name is refused, so the cases above don't fail
  // merely because of how they were sent.
  EXPECT_EQ(ErrorMessage(Upload("/me/picture", a.token, png, "file")), "missing image");
  // A body that isn't multipart is refused for its type with 415, before there is any question of
  // a picture.
  EXPECT_EQ(Call("POST", "/me/picture", a.token, "image=abc").status, 415);

  // 10 MB is refused from the header alone, before the body is read.
  std::string head = "POST /graph/me/picture HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + a.token +
                     "\r\nContent-Type: multipart/form-data; boundary=XyZ\r\nContent-Length: 10485760\r\n\r\n";
  // Just 65536 of the 10485760 announced bytes are sent, so a server that waited for the whole
  // body could not answer.
  std::string reply = RawExchange(port(), head + std::string(65536, 'x'), std::chrono::milliseconds(3000));
  EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply.substr(0, 200);
  EXPECT_NE(reply.find("body too large"), std::string::npos);

  EXPECT_EQ(Get("/me/picture", a.token).body, kept);
  EXPECT_EQ(State(a), before);
}

TEST_P(FriendsTest, AppRequestsGoToFriendsOnly) {
  Account a = Player("dev-a", "Mira");
  Account b = Player("dev-b", "Bo");
  Account c = Player("dev-c", "Cleo");
  Account x = Player("dev-x", "Xan");
  MakeFriends(a, b);
  MakeFriends(a, c);

  // Recipients are ids joined by commas. One request is stored for both, and each inbox shows it
  // under the same request id.
  json sent = Parse(Post("/me/apprequests", a.token, {{"to", b.id + "," + c.id}, {"message", "Join me"}, {"data", ""}}));
  EXPECT_EQ(sent["to"], b.id + "," + c.id);
  for (const Account& friendOfA : {b, c}) {
    json inbox = Parse(Get("/me/apprequests", friendOfA.token));
    ASSERT_EQ(inbox["data"].size(), 1u);
    EXPECT_EQ(inbox["data"][0]["id"], sent["request"]);
    EXPECT_EQ(inbox["data"][0]["from"]["id"], a.id);
    EXPECT_EQ(inbox["data"][0]["message"], "Join me");
  }

  std::string many;
  // Makes 101 different fifteen-digit ids. None is a friend, so the expected 400 instead of 403
  // also shows that the number of recipients is checked before the friendships.
  for (int i = 0; i < 101; ++i) many += (i ? "," : "") + std::to_string(100000000000000 + i);
  struct Case {
    std::string to;
    int status;
    const char* message;
  };
  // One stranger in the list refuses the whole request, friends included. A repeated id, an empty
  // list and a trailing comma are errors too and aren't tidied up.
  const Case cases[] = {
      {b.id + "," + x.id, 403, "not a friend"},
      {x.id, 403, "not a friend"},
      {"999999999999999", 403, "not a friend"},
      {many, 400, "too many recipients"},
      {b.id + "," + b.id, 400, "repeated recipient"},
      {"", 400, "bad to"},
      {b.id + ",", 400, "bad to"},
      {"me", 400, "bad to"},
  };
  for (const Case& c : cases) {
    HttpResponse r = Post("/me/apprequests", a.token, {{"to", c.to}});
    EXPECT_EQ(r.status, c.status) << c.to.substr(0, 40) << ": " << r.body;
    EXPECT_EQ(ErrorMessage(r), c.message);
  }
  // Still the one request and two recipients of the first send: a refused call stores no part of
  // itself, not even for the friend it named.
  EXPECT_EQ(Rows("SELECT count(*) FROM vg_apprequests"), 1);
  EXPECT_EQ(Rows("SELECT count(*) FROM vg_apprequest_to"), 2);
  EXPECT_EQ(Parse(Get("/me/apprequests", x.token))["data"].size(), 0u);
}

TEST_P(FriendsTest, SharesAndPhotosAreRecorded) {
  Account a = Player("dev-a", "Mira");
  json share = Parse(Post("/me/shares", a.token,
                          {{"link", "http://127.0.0.1/Others/ChangeLink.php?index=0"},
                           {"title", "Quobbly"},
                           {"description", "Best score 1200"},
                           {"picture", "http://127.0.0.1/Others/Icons/IconQuobbly.png"}}));
  // A share's id starts with the id of the account that made it, followed by an underscore.
  EXPECT_EQ(share["id"].get<std::string>().rfind(a.id + "_", 0), 0u);
  // A link must have an accepted scheme. In the next call http passes, so that one is refused for
  // its title of 300 characters; the count then shows that neither was stored.
  EXPECT_EQ(ErrorMessage(Post("/me/shares", a.token, {{"link", "javascript:alert(1)"}})), "bad link");
  EXPECT_EQ(ErrorMessage(Post("/me/shares", a.token, {{"link", "http://x/"}, {"title", std::string(300, 't')}})),
            "field title too long");
  EXPECT_EQ(Rows("SELECT count(*) FROM vg_shares"), 1);

  HttpResponse photo = Upload("/me/photos", a.token, EncodePng(Bands()));
  EXPECT_EQ(photo.status, 200) << photo.body;
  // Photos are stricter than profile pictures, which accept JPEG as well.
  EXPECT_EQ(ErrorMessage(Upload("/me/photos", a.token, Jpeg(Bands()))), "not a PNG");
  EXPECT_EQ(ErrorMessage(Upload("/me/photos", a.token, PngClaiming(5000, 5000))), "picture too large");
  EXPECT_EQ(Rows("SELECT count(*) FROM vg_photos"), 1);
  // With the photo above these make 13 accepted uploads, but an account keeps just ten, so storage
  // per player stays bounded.
  for (int i = 0; i < 12; ++i) ASSERT_EQ(Upload("/me/photos", a.token, EncodePng(Bands())).status, 200);
  EXPECT_EQ(Rows("SELECT count(*) FROM vg_photos"), 10);
}

TEST_P(FriendsTest, AddressesAndMethods) {
  Account a = Player("dev-a", "Mira Lee");
  json me = Parse(Get("/me?fields=first_name", a.token));
  // The id comes back although just first_name was asked for, and nothing else is added.
  EXPECT_EQ(me, json({{"first_name", "Mira Lee"}, {"id", a.id}}));
  EXPECT_EQ(Parse(Get("/me?fields=id,invite_code", a.token))["invite_code"], a.code);
  EXPECT_EQ(ErrorMessage(Get("/me?fields=email", a.token)), "bad fields");
  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  // An address the service doesn't know gives 404; a known one called with the wrong method gives
  // 405. The numeric path is a player's scores, which can be read but not posted to.
  const Case cases[] = {
      {"GET", "/nowhere", 404},      {"GET", "/me/scores/more", 404}, {"DELETE", "/me", 405},
      {"GET", "/login", 405},        {"POST", "/app/scores", 405},    {"PUT", "/me/photos", 405},
      {"POST", "/123/scores", 405},
  };
  for (const Case& c : cases) {
    HttpResponse r = Call(c.method, c.path, a.token);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << ": " << r.body;
    // Errors are JSON as well, so a client can parse a reply without looking at the status first.
    EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
  }
  // Refused are an empty name, the word Null, a semicolon, 65 characters and a tab. The read after
  // the loop shows that the earlier name is still there.
  for (const std::string& name : {std::string(""), std::string("Null"), std::string("a;b"), std::string(65, 'n'),
                                  std::string("tab\there")}) {
    EXPECT_EQ(ErrorMessage(Post("/me", a.token, {{"first_name", name}})), "bad first_name") << name;
  }
  EXPECT_EQ(Parse(Get("/me", a.token))["first_name"], "Mira Lee");
  EXPECT_EQ(Get("/me/picture", a.token).status, 404);
}

// Runs each test once per storage, so both have to give the same answers to the same calls.
INSTANTIATE_TEST_SUITE_P(Storage, FriendsTest, testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

}  // namespace
}  // namespace velgrim::server::test

namespace velgrim::server::test {
namespace {

// Two servers on one PostgreSQL database: a device logging in on both at once gets one account,
// and each server honours the other's tokens, friendships and scores.
TEST(SharedPostgresFriends, ServersAgreeOnAccountsAndFriends) {
  std::string url;
  NewPostgresDatabase(&url);
  // Without a database there is nothing two servers could share, so the test ends here.
  if (url.empty()) return;
  ServerUnderTest one(url), two(url);
  auto login = [](uint16_t port, const std::string& device) {
    HttpResponse r = PostForm(port, "/graph/login", {{"idUser", device}, {"secret", kSecretA}});
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body, nullptr, false);
  };
  // Whether the two logins really overlap depends on timing, so the race is run eight times, each
  // with a new device that has no account yet.
  for (int round = 0; round < 8; ++round) {
    std::string device = "dev-" + std::to_string(round);
    json a, b;
    std::thread other([&] { b = login(two.port(), device); });
    a = login(one.port(), device);
    // The thread writes b, so it must be joined before b is read.
    other.join();
    ASSERT_TRUE(a.is_object() && b.is_object());
    EXPECT_EQ(a["id"], b["id"]) << device;
    EXPECT_EQ(a["invite_code"], b["invite_code"]);
    // Both servers may find no account and try to make one. One must win and the other must take
    // over the winner's row, so the flags differ while id and code agree.
    EXPECT_NE(a["new_account"], b["new_account"]) << "exactly one of the two made it";
  }
  json ann = login(one.port(), "dev-ann"), bo = login(two.port(), "dev-bo");
  auto auth = [](const json& who) { return Fields{{"Authorization", "Bearer " + who["access_token"].get<std::string>()}}; };
  // Ann logged in on the first server and Bo on the second. Each sends the friendship call to the
  // other one, so it works just if tokens and the pending request are read from the shared
  // database and not from a server's memory.
  EXPECT_EQ(Http(two.port(), "POST", "/graph/me/friends", "code=" + bo["invite_code"].get<std::string>(), auth(ann)).status,
            200);
  EXPECT_EQ(Http(one.port(), "POST", "/graph/me/friends", "id=" + ann["id"].get<std::string>(), auth(bo)).status, 200);
  // The 1000 goes through one server and the lower 900 through the other. The second must see the
  // stored 1000 to keep it, and Ann, reading from the second, gets 1000.
  EXPECT_EQ(Http(one.port(), "POST", "/graph/me/scores", "score=1000", auth(bo)).status, 200);
  EXPECT_EQ(Http(two.port(), "POST", "/graph/me/scores", "score=900", auth(bo)).status, 200);
  HttpResponse seen = Http(two.port(), "GET", "/graph/" + bo["id"].get<std::string>() + "/scores", {}, auth(ann));
  ASSERT_EQ(seen.status, 200) << seen.body;
  EXPECT_EQ(json::parse(seen.body)["data"][0]["score"], 1000);
}

}  // namespace
}  // namespace velgrim::server::test
