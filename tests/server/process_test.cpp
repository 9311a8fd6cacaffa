// The velgrim-server program itself: command line, start-up, request log and graceful drain.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/asio.hpp>
#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/server/support.h"

namespace velgrim::server::test {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// VELGRIM_BINARY_DIR has to be defined by the build; these tests start the built program and do
// not link its main function.
const std::string kBinary = std::string(VELGRIM_BINARY_DIR) + "/server/velgrim-server";
// Sent with the posts and later searched for in the log, where it must not turn up.
const std::string kSecret = "00112233445566778899aabbccddeeff";

int LineCount(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// The port is what follows the last colon, so colons earlier in the line do no harm. A line
// without a colon, such as an empty one from a server that failed to start, gives 0, which callers
// can check for.
uint16_t PortFromBanner(const std::string& line) {
  size_t colon = line.rfind(':');
  return colon == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
}

TEST(ServerProgram, HelpAndBadArguments) {
  {
    ChildProcess help({kBinary, "--help"});
    EXPECT_NE(help.ReadStdoutLine(5s).find("velgrim-server"), std::string::npos);
    EXPECT_EQ(help.Wait(5s), 0);
  }
  TempDir dir;
  std::string notAFolder = dir.path() + "/file";
  std::ofstream(notAFolder) << "x";
  // Exit status 2 stands for a command line that was refused, 1 for a valid one whose start-up
  // failed: a missing catalogue, no usable data folder, or a database path in a folder that does
  // not exist.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
  };
  const Case cases[] = {
      {{"--listen", "nowhere"}, {}, 2},
      {{"--db", "mysql://db"}, {}, 2},
      {{"--max-score", "-3"}, {}, 2},
      {{"--frobnicate"}, {}, 2},
      {{"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.path() + "/a.db", "--missions", dir.path() + "/none.json"},
       {},
       1},
      {{"--listen", "127.0.0.1:0"}, {"XDG_DATA_HOME=" + notAFolder}, 1},  // no usable data folder
      {{"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.path() + "/no/such/dir/a.db"}, {}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kBinary};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess p(argv, c.env);
    EXPECT_EQ(p.Wait(10s), c.status) << c.args[0];
    std::string err = p.Stderr();
    // Exactly one line on stderr, beginning with the program's name, is required for both kinds of
    // failure.
    EXPECT_EQ(LineCount(err), 1) << err;
    EXPECT_EQ(err.rfind("velgrim-server: ", 0), 0u) << err;
  }
}

TEST(ServerProgram, ServesLogsWithoutSecretsAndDrainsOnSigterm) {
  TempDir dir;
  std::string db = "sqlite:" + dir.path() + "/scores.db";
  // Both starts use the same database, which lets the end of the test check what survived. Port 0
  // has the system pick a free port, so it must be read from the banner after each start.
  auto start = [&] {
    return std::make_unique<ChildProcess>(std::vector<std::string>{kBinary, "--listen", "127.0.0.1:0", "--db", db});
  };
  auto server = start();
  std::string banner = server->ReadStdoutLine(10s);
  ASSERT_EQ(banner.rfind("velgrim-server listening on 127.0.0.1:", 0), 0u) << banner << server->Stderr();
  uint16_t port = PortFromBanner(banner);

  Fields post = {{"table", "useVelgrim"}, {"idUser", "dev-1"}, {"name", "Ann"}, {"avatar", "Null"},
                 {"score", "1234"},      {"country", "DE"},    {"win", "0"},     {"lose", "0"},
                 {"fail", "0"},          {"secret", kSecret}};
  EXPECT_EQ(PostForm(port, "/PostScoreVG.php", post).body, "Done");
  // Refusals made before the request was read to the end name their path too.
  RawExchange(port, "POST /PostScoreVG.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n", 3s);
  // A header of 9000 characters is over the limit, and the refusal must still be logged with the
  // path from the request line.
  RawExchange(port, "GET /GetScoreVG.php HTTP/1.1\r\nX: " + std::string(9000, 'x') + "\r\n\r\n", 3s);
  // Here not even the request line is finished: the target runs on with no version or line end.
  RawExchange(port, "GET /Others/" + std::string(9000, 'y'), 3s);

  // A request in flight when the signal comes: its headers and half its body are sent.
  std::string body = EncodeForm(post);
  std::string head = "POST /PostScoreVG.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  asio::io_context ioc;
  tcp::socket inflight(ioc);
  inflight.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  // Content-Length announces the whole body but only half follows, so the server has to keep
  // waiting. The rest is sent from the same offset, size / 2, so the halves join without a gap for
  // an odd length too.
  asio::write(inflight, asio::buffer(head + body.substr(0, body.size() / 2)));
  // Gives the server time to accept the connection and read this half; otherwise the signal could
  // arrive before the request counts as being in flight.
  std::this_thread::sleep_for(100ms);

  server->Signal(SIGTERM);
  std::this_thread::sleep_for(300ms);
  // No new connections once draining...
  tcp::socket late(ioc);
  boost::system::error_code ec;
  // The overload with an error code is used because a refused connection is the expected outcome
  // and must not throw.
  late.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  EXPECT_TRUE(ec) << "still accepting while draining";
  // ...but the request in flight is finished and answered.
  asio::write(inflight, asio::buffer(body.substr(body.size() / 2)));
  std::string reply;
  char buf[1024];
  // Reads until the server closes the connection, which shows up as an error in ec. Bytes are
  // appended before ec is tested, so none that were read are lost.
  for (;;) {
    size_t n = inflight.read_some(asio::buffer(buf), ec);
    reply.append(buf, n);
    if (ec) break;
  }
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK", 0), 0u) << reply;
  EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
  EXPECT_EQ(reply.substr(reply.size() - 4), "Done");
  // Waiting for the exit comes before reading the log, so the lines written during the drain are
  // in it.
  EXPECT_EQ(server->Wait(10s), 0);

  // One line per request with method, path, status and duration; no secret, no body.
  std::string log = server->Stderr();
  EXPECT_NE(log.find(" POST /PostScoreVG.php 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("ms 127.0.0.1"), std::string::npos) << log;
  EXPECT_NE(log.find(" POST /PostScoreVG.php 413 "), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /GetScoreVG.php 431 "), std::string::npos) << log;
  EXPECT_NE(log.find(" GET /Others/yyyy"), std::string::npos) << log;
  EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
  // A field name from the form stands in for the body: if it is absent, the form was not logged.
  EXPECT_EQ(log.find("idUser"), std::string::npos) << log;

  // What was accepted is still there after a restart.
  server = start();
  port = PortFromBanner(server->ReadStdoutLine(10s));
  // The same row comes back from a new process on the same file. Ann's second post, the one
  // finished during the drain, carried the same score and so changes nothing here.
  EXPECT_EQ(PostForm(port, "/GetScoreVG.php", {{"table", "useVelgrim"}, {"limit", "30"}}).body, "Ann;Null;1234\n");
  server->Signal(SIGINT);
  EXPECT_EQ(server->Wait(10s), 0);
}

// ---------------------------------------------------------------------------------------------
// "Done" means committed: a post is answered only after the batch holding it is in the store.

enum class Fate { kDone, kError, kNoReply };

// One post as the client saw it. For kNoReply the client cannot know whether the post was stored,
// so such entries say nothing about what the database should hold.
struct Sent {
  std::string id;
  Fate fate;
  std::string body;
};

Fields FreshDevice(const std::string& id, const std::string& secret) {
  // Long fields make every post a few hundred bytes of the store.
  return {{"table", "useVelgrim"}, {"idUser", id},  {"name", "Runner " + id},
          {"avatar", "https://pics.example/" + std::string(400, 'a')},    {"score", "1234"},
          {"country", "DE"},       {"win", "1"},    {"lose", "0"},         {"fail", "0"},
          {"secret", secret}};
}

// Status 0 is taken as no reply. A reply other than "Done" counts as an error, and its text is
// kept for the failure message.
Sent PostFresh(uint16_t port, const std::string& id) {
  HttpResponse r = PostForm(port, "/PostScoreVG.php", FreshDevice(id, kSecret));
  if (r.status == 0) return {id, Fate::kNoReply, {}};
  return {id, r.body == "Done" ? Fate::kDone : Fate::kError, r.body};
}

// After a restart: a device whose post was answered "Done" is registered (another secret is
// refused), one whose post was refused is not (another secret registers it now).
void ExpectKeptExactlyTheDone(uint16_t port, const std::vector<Sent>& sent) {
  // Has the valid form of a secret but differs from kSecret, so a refusal can only come from the
  // comparison with the registered one.
  const std::string other = "99999999999999999999999999999999";
  int checked = 0;
  for (const Sent& s : sent) {
    if (s.fate == Fate::kNoReply) continue;
    // The probe writes: a device that was not stored is registered by it with the other secret.
    // The check can therefore run only once for a given list and database.
    std::string probe = PostForm(port, "/PostScoreVG.php", FreshDevice(s.id, other)).body;
    EXPECT_EQ(probe, s.fate == Fate::kDone ? "Refused: wrong secret" : "Done") << s.id << " was answered " << s.body;
    ++checked;
  }
  // Guards against passing with nothing checked, when no post at all got a reply.
  EXPECT_GT(checked, 0);
}

// Both rate limits are switched off with 0, because the callers send posts from one address as
// fast as they can and a refusal for speed would be mistaken for a storage error. The port is
// written to *port, and is 0 when no banner came.
std::unique_ptr<ChildProcess> StartServer(const std::string& db, long maxFileBytes = 0, uint16_t* port = nullptr) {
  auto server = std::make_unique<ChildProcess>(
      std::vector<std::string>{kBinary, "--listen", "127.0.0.1:0", "--db", db, "--quiet", "--rate-device", "0",
                               "--rate-address", "0"},
      std::vector<std::string>{}, maxFileBytes);
  *port = PortFromBanner(server->ReadStdoutLine(10s));
  return server;
}

TEST(ServerProgram, EveryDoneSurvivesAKill) {
  TempDir dir;
  std::string db = "sqlite:" + dir.path() + "/scores.db";
  std::vector<Sent> sent;
  std::mutex mutex;
  // The second round opens the database left by the first kill, so recovery is exercised before
  // new posts arrive, and the check at the end covers the devices of both rounds.
  for (int round = 0; round < 2; ++round) {
    uint16_t port = 0;
    auto server = StartServer(db, 0, &port);
    // Must come before the threads start: leaving the function with running std::thread objects
    // would end the whole test program.
    ASSERT_NE(port, 0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
      clients.emplace_back([&, t] {
        for (int i = 0; !stop; ++i) {
          // Round, thread and counter make each id unique, so each post registers a new device and
          // its fate is not affected by another post.
          Sent s = PostFresh(port, "kill" + std::to_string(round) + "-" + std::to_string(t) + "-" + std::to_string(i));
          std::lock_guard lock(mutex);
          sent.push_back(std::move(s));
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + 150 * round));
    server->Signal(SIGKILL);  // in the middle of batches being committed and answered
    server->Wait(5s);
    // Set only after the server is gone, so the clients are still posting when the kill lands.
    // Posts that then fail to connect are recorded as kNoReply and skipped in the check.
    stop = true;
    for (auto& c : clients) c.join();
  }
  uint16_t port = 0;
  auto server = StartServer(db, 0, &port);
  ASSERT_NE(port, 0);
  // Makes sure that the rounds did real work: a server that answered hardly anything would
  // otherwise pass.
  EXPECT_GT(std::count_if(sent.begin(), sent.end(), [](const Sent& s) { return s.fate == Fate::kDone; }), 100);
  ExpectKeptExactlyTheDone(port, sent);
}

TEST(ServerProgram, AFullDiskRefusesPostsAndKeepsTheAnsweredOnes) {
  TempDir dir;
  std::string db = "sqlite:" + dir.path() + "/scores.db";
  std::vector<Sent> sent;
  {
    uint16_t port = 0;
    auto server = StartServer(db, 512 << 10, &port);  // files of the store stop growing at 512 KiB
    ASSERT_NE(port, 0);
    int refusedInARow = 0;
    // Twenty failures in a row, not the first one, end the loop, so a single refusal followed by a
    // success does not count as full. The avatars alone come to 5000 * 400 = 2,000,000 bytes, well
    // above the limit of 524,288, so the cap on the loop is not reached first.
    for (int i = 0; i < 5000 && refusedInARow < 20; ++i) {
      sent.push_back(PostFresh(port, "full-" + std::to_string(i)));
      refusedInARow = sent.back().fate == Fate::kDone ? 0 : refusedInARow + 1;
      if (sent.back().fate == Fate::kError) {
        EXPECT_EQ(sent.back().body, "Error: storage unavailable");
      }
    }
    EXPECT_EQ(refusedInARow, 20) << "the store never filled up";
    EXPECT_EQ(HttpFrom("127.0.0.1", port, "GET", "/ready").status, 200);  // the process itself is fine
    // Killed and not asked to stop, so that no orderly shutdown can save anything that was
    // answered but not yet stored.
    server->Signal(SIGKILL);
    server->Wait(5s);
  }
  EXPECT_GT(std::count_if(sent.begin(), sent.end(), [](const Sent& s) { return s.fate == Fate::kDone; }), 10);
  uint16_t port = 0;
  // Started without the size limit, so the probes for refused devices have room to be registered.
  auto server = StartServer(db, 0, &port);
  ASSERT_NE(port, 0);
  ExpectKeptExactlyTheDone(port, sent);
}

}  // namespace
}  // namespace velgrim::server::test

namespace velgrim::server::test {
namespace {

// The friends service's options reach it, and its tokens never reach the log.
TEST(ServerProgram, FriendsServiceOptionsAndNoTokenInTheLog) {
  TempDir dir;
  ChildProcess server({kBinary, "--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.path() + "/scores.db",
                       "--token-ttl", "1", "--max-upload", "4096"});
  std::string banner = server.ReadStdoutLine(10s);
  uint16_t port = PortFromBanner(banner);
  ASSERT_NE(port, 0) << banner << server.Stderr();

  HttpResponse login = PostForm(port, "/graph/login", {{"idUser", "dev-1"}, {"secret", kSecret}});
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string key = "\"access_token\":\"";
  size_t at = login.body.find(key);
  ASSERT_NE(at, std::string::npos);
  // The token is taken to be the 64 characters after the opening quote. The same string is later
  // used for the Authorization header and for the search in the log.
  std::string token = login.body.substr(at + key.size(), 64);
  Fields auth = {{"Authorization", "Bearer " + token}};
  EXPECT_EQ(Http(port, "GET", "/graph/me?fields=first_name", {}, auth).status, 200);

  Fields upload = auth;
  upload.emplace_back("Content-Type", "multipart/form-data; boundary=B");
  // The picture alone has 5000 bytes, over the 4096 given with --max-upload.
  std::string body = "--B\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\n" + std::string(5000, 'x') +
                     "\r\n--B--\r\n";
  EXPECT_EQ(Http(port, "POST", "/graph/me/picture", body, upload).status, 413);

  // Just longer than the one second set with --token-ttl. The token was accepted above, so the 401
  // below comes from its age.
  std::this_thread::sleep_for(1100ms);
  HttpResponse late = Http(port, "GET", "/graph/me", {}, auth);
  EXPECT_EQ(late.status, 401);
  EXPECT_NE(late.body.find("token expired"), std::string::npos);

  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(20s), 0);
  std::string log = server.Stderr();
  // Shows that the requests were logged at all; without this the two searches after it would also
  // pass on an empty log.
  EXPECT_NE(log.find("/graph/me"), std::string::npos) << log;
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find(kSecret), std::string::npos);
}

}  // namespace
}  // namespace velgrim::server::test
