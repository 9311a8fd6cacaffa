#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <mutex>
#include <thread>

#include "engine/core/routine.h"
#include "engine/net/web_request.h"

using namespace vg;

namespace {

// A one-connection-at-a-time HTTP responder on loopback, enough to exercise the client.
class TinyServer {
 public:
  explicit TinyServer(std::string reply, int delayMs = 0) : reply_(std::move(reply)), delayMs_(delayMs) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 4);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TinyServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path = "/x") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string lastRequest() { std::lock_guard<std::mutex> l(m_); return last_; }

 private:
  void Serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      // Read the head, then as much body as Content-Length says.
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      size_t cl = req.find("Content-Length: ");
      if (cl != std::string::npos) {
        size_t want = std::stoul(req.substr(cl + 16));
        size_t head = req.find("\r\n\r\n") + 4;
        while (req.size() - head < want) {
          ssize_t n = read(c, buf, sizeof buf);
          if (n <= 0) break;
          req.append(buf, static_cast<size_t>(n));
        }
      }
      { std::lock_guard<std::mutex> l(m_); last_ = req; }
      if (delayMs_) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
      (void)!write(c, reply_.data(), reply_.size());
      close(c);
    }
  }
  std::string reply_;
  int delayMs_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex m_;
  std::string last_;
};

std::string Reply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

void WaitDone(const std::shared_ptr<WebRequest>& r) {
  for (int i = 0; i < 2000 && !r->IsDone(); ++i) {
    WebClient::Instance().Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST(WebRequestTest, FormPostIsEncodedAndReplyRead) {
  TinyServer srv(Reply(200, "Done"));
  auto r = WebRequest::PostForm(srv.url("/PostScoreVG.php"), {{"idUser", "a b&c"}, {"score", "12"}, {"name", "Ж"}});
  WaitDone(r);
  ASSERT_TRUE(r->ok()) << r->error();
  EXPECT_EQ(r->text(), "Done");
  std::string req = srv.lastRequest();
  EXPECT_NE(req.find("POST /PostScoreVG.php"), std::string::npos);
  EXPECT_NE(req.find("idUser=a%20b%26c&score=12&name=%D0%96"), std::string::npos);
}

TEST(WebRequestTest, FailuresAreReportedNotOk) {
  TinyServer srv(Reply(404, "nope"));
  auto notFound = WebRequest::Get(srv.url());
  auto refused = WebRequest::Get("http://127.0.0.1:1/");
  auto badScheme = WebRequest::Get("file:///etc/passwd");
  WaitDone(notFound);
  WaitDone(refused);
  WaitDone(badScheme);
  EXPECT_TRUE(notFound->IsDone());
  EXPECT_FALSE(notFound->ok());
  EXPECT_EQ(notFound->status(), 404);
  EXPECT_FALSE(refused->ok());
  EXPECT_FALSE(refused->error().empty());
  EXPECT_FALSE(badScheme->ok());
  EXPECT_TRUE(badScheme->text().empty());
}

Routine AwaitReply(std::shared_ptr<WebRequest> r, std::string& out) {
  co_await r;
  out = r->text();
}

TEST(WebRequestTest, RoutineAwaitsASlowReplyAcrossFrames) {
  TinyServer srv(Reply(200, "late"), 150);
  World world;
  world.AddSubsystem<WebClientPump>();
  struct Holder : Component {};
  auto* h = world.CreateObject("h")->AddComponent<Holder>();
  std::string out;
  h->StartRoutine(AwaitReply(WebRequest::Get(srv.url()), out));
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
