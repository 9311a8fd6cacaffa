/*
 * Sends requests to a scripted Responder and checks form encoding, failure reports, a coroutine
 * awaiting a reply, and waits that end early. The tests drive the shared WebClient themselves, by
 * calling Poll in a loop or, in the coroutine test, by stepping a World that holds WebClientPump.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <mutex>
#include <thread>

#include "engine/core/routine.h"
#include "engine/net/web_request.h"
#include "support/http_responder.h"

using namespace vg;

namespace {

using testsupport::HttpReply;
using testsupport::Responder;

// Gives up silently after 2000 rounds of at least 2 ms, about 4 s, so callers must still check the
// request.
void WaitDone(const std::shared_ptr<WebRequest>& r) {
  for (int i = 0; i < 2000 && !r->IsDone(); ++i) {
    WebClient::Instance().Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(WebRequestTest, FormPostIsEncodedAndReplyRead) {
  Responder srv({{HttpReply(200, "Done")}});
  auto r = WebRequest::PostForm(srv.base() + "PostScoreVG.php", {{"idUser", "a b&c"}, {"score", "12"}, {"name", "Ж"}});
  WaitDone(r);
  ASSERT_TRUE(r->ok()) << r->error();
  EXPECT_EQ(r->text(), "Done");
  std::string req = srv.requests().back();
  EXPECT_NE(req.find("POST /PostScoreVG.php"), std::string::npos);
  // The & inside the value has to become %26 or it would start a new field; Ж is U+0416, the UTF-8
  // bytes D0 96, each escaped by itself.
  EXPECT_NE(req.find("idUser=a%20b%26c&score=12&name=%D0%96"), std::string::npos);
}

TEST(WebRequestTest, FailuresAreReportedNotOk) {
  Responder srv({{HttpReply(404, "nope")}});
  auto notFound = WebRequest::Get(srv.base() + "x");
  auto refused = WebRequest::Get("http://127.0.0.1:1/");
  auto badScheme = WebRequest::Get("file:///etc/passwd");
  WaitDone(notFound);
  WaitDone(refused);
  WaitDone(badScheme);
  EXPECT_TRUE(notFound->IsDone());
  // A 404 is a completed exchange with a status, yet it counts as not ok.
  EXPECT_FALSE(notFound->ok());
  EXPECT_EQ(notFound->status(), 404);
  EXPECT_FALSE(refused->ok());
  EXPECT_FALSE(refused->error().empty());
  EXPECT_FALSE(badScheme->ok());
  EXPECT_TRUE(badScheme->text().empty());
}

// r is taken by value so the coroutine frame keeps the request alive; out stays a reference, so
// the string must outlive the routine.
Routine AwaitReply(std::shared_ptr<WebRequest> r, std::string& out) {
  co_await r;
  out = r->text();
}

TEST(WebRequestTest, RoutineAwaitsASlowReplyAcrossFrames) {
  Responder srv({{HttpReply(200, "late"), 150}});
  World world;
  world.AddSubsystem<WebClientPump>();
  struct Holder : Component {};
  auto* h = world.CreateObject("h")->AddComponent<Holder>();
  std::string out;
  h->StartRoutine(AwaitReply(WebRequest::Get(srv.base() + "x"), out));
  int frames = 0;
  while (out.empty() && frames < 1000) {
    world.Step(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++frames;
  }
  EXPECT_EQ(out, "late");
  EXPECT_GT(frames, 5);  // it did not block a frame
}

}  // namespace

// A headless run waits here between frames: with nothing in flight it returns at once, and a
// reply wakes it long before its limit, so a frame never sits out the whole wait for nothing.
TEST(WebRequestTest, WaitingForActivityEndsWithTheReply) {
  const auto start = std::chrono::steady_clock::now();
  // Fifty waits sat out in full would take 50 s, well over the 10 s allowed.
  for (int i = 0; i < 50; ++i) WebClient::Instance().WaitForActivity(1000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "nothing was in flight";

  Responder srv({{HttpReply(200, "Done"), 100}});
  auto r = WebRequest::Get(srv.base() + "slow");
  int waits = 0;
  while (!r->IsDone() && waits < 100) {
    WebClient::Instance().WaitForActivity(5000);
    WebClient::Instance().Poll();
    ++waits;
  }
  ASSERT_TRUE(r->ok()) << r->error();
  EXPECT_LT(waits, 20) << "each wait ended on something happening, not on its 5 s limit";
}
