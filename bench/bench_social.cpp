// The social adapter's part of a frame while its requests wait for the server (the friends'
// board, their pictures): the web client's poll and the adapter's pump, the cost per frame and
// the allocations they make (none). A loopback server of the bench's own answers the login and
// then holds every further request open without a reply.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "alloc_counter.h"
#include "engine/net/web_request.h"
#include "engine/store/settings_store.h"
#include "game/services/graph_social_network.h"

namespace {

class HoldingServer {
 public:
  HoldingServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 64);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HoldingServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
    for (int c : held_) close(c);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void Serve() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      const ssize_t n = read(c, buf, sizeof buf);
      if (n > 0 && std::string(buf, static_cast<size_t>(n)).find("/graph/login") != std::string::npos) {
        const std::string body = R"({"access_token":")" + std::string(64, 'b') +
                                 R"(","expires_in":3600,"id":"418203957712604","invite_code":"K7QXM2PA"})";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)!write(c, reply.data(), reply.size());
        close(c);
      } else {
        held_.push_back(c);  // never answered
      }
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<int> held_;
};

void Frame(velgrim::GraphSocialNetwork& network) {
  vg::WebClient::Instance().Poll();
  network.Pump();
}

void BM_SocialPumpWithRequestsWaiting(benchmark::State& state) {
  using namespace velgrim;
  char dir[] = "/tmp/velgrim-bench-social-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  if (!vg::Settings::Open(dir)) {
    std::filesystem::remove_all(dir);
    state.SkipWithError("no settings folder");
    return;
  }
  HoldingServer server;
  GraphSocialNetwork network(server.base());
  SocialSheets().login = [](LoginSheet sheet) {
    sheet.finish(LoginProfile{});
    return true;
  };
  bool in = false;
  network.LogInWithReadPermissions({}, [&](const LoginResult& r) { in = r.error.empty(); });
  for (int i = 0; i < 5000 && !in; ++i) {
    Frame(network);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!in) {
    state.SkipWithError("no login");
    return;
  }
  const int waiting = static_cast<int>(state.range(0));
  int answered = 0;
  for (int i = 0; i < waiting; ++i)
    network.GraphRequest(graph::FriendPicture(std::to_string(100000000000000 + i)), GraphMethod::Get, {},
                         [&](const GraphResult&) { ++answered; });
  // The transfers connect and send during the first frames; counted after that, outside the
  // timing loop, whose own bookkeeping may allocate.
  for (int i = 0; i < 200; ++i) {
    Frame(network);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  constexpr int kCounted = 2000;
  const long before = bench::Allocations();
  for (int i = 0; i < kCounted; ++i) Frame(network);
  const long allocations = bench::Allocations() - before;
  for (auto _ : state) Frame(network);
  state.counters["waiting"] = waiting;
  state.counters["answered"] = answered;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / kCounted;
  SocialSheets() = {};
  vg::Settings::Close();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SocialPumpWithRequestsWaiting)->Arg(0)->Arg(8)->Arg(30);

}  // namespace

BENCHMARK_MAIN();
