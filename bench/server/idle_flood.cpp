// An idle flood against velgrim-server: one address opens many connections and sends nothing,
// while another address keeps asking /ready. Prints how the flood was held off and how long the
// other address waited for its answers, during the flood and once it stands.
//
//   velgrim_idle_flood --port PORT [--flood N] [--from ADDR] [--probe-from ADDR] [--probes N]
//
// Both addresses are loopback ones (all of 127.0.0.0/8 is); the server must listen on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Connect(const char* from, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in src{}, dst{};
  src.sin_family = dst.sin_family = AF_INET;
  inet_pton(AF_INET, from, &src.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
  dst.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One GET /ready on a fresh connection: milliseconds until the whole answer was in, or -1.
double Probe(const char* from, uint16_t port) {
  auto t0 = Clock::now();
  int fd = Connect(from, port);
  if (fd < 0) return -1;
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  static constexpr char kRequest[] = "GET /ready HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  std::string got;
  if (send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRequest - 1)) {
    char buf[512];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (got.rfind("HTTP/1.1 200", 0) != 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Figures {
  std::vector<double> ms;
  int failed = 0;
  void Print(const char* what) const {
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    auto at = [&](double q) { return s.empty() ? 0.0 : s[std::min(s.size() - 1, static_cast<size_t>(q * s.size()))]; };
    std::printf("%-28s %5zu answered, %3d failed; p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", what, s.size(), failed,
                at(0.5), at(0.99), s.empty() ? 0.0 : s.back());
  }
};

bool ClosedByPeer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  char c;
  return recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 0;
  int flood = 10100, probes = 200;
  const char* from = "127.0.0.1";
  const char* probeFrom = "127.0.0.2";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--port") port = static_cast<uint16_t>(std::atoi(argv[i + 1]));
    else if (a == "--flood") flood = std::atoi(argv[i + 1]);
    else if (a == "--from") from = argv[i + 1];
    else if (a == "--probe-from") probeFrom = argv[i + 1];
    else if (a == "--probes") probes = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "velgrim_idle_flood: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (port == 0 || flood < 1 || probes < 1) {
    std::fprintf(stderr, "usage: velgrim_idle_flood --port PORT [--flood N] [--from ADDR] [--probe-from ADDR] [--probes N]\n");
    return 2;
  }
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < static_cast<rlim_t>(flood) + 64) {
    std::fprintf(stderr, "velgrim_idle_flood: %d connections need more open files than the limit %llu\n", flood,
                 static_cast<unsigned long long>(files.rlim_cur));
    return 1;
  }

  // Probes run while the flood builds up.
  std::atomic<bool> building{true};
  Figures during;
  std::thread prober([&] {
    while (building) {
      double ms = Probe(probeFrom, port);
      if (ms < 0) {
        ++during.failed;
      } else {
        during.ms.push_back(ms);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<int> fds;
  fds.reserve(static_cast<size_t>(flood));
  int refusedConnect = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < flood; ++i) {
    int fd = Connect(from, port);
    if (fd < 0) {
      ++refusedConnect;
    } else {
      fds.push_back(fd);
    }
  }
  double buildMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  building = false;
  prober.join();

  // And once it stands.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int closed = 0;
  for (int fd : fds) closed += ClosedByPeer(fd);
  Figures after;
  for (int i = 0; i < probes; ++i) {
    double ms = Probe(probeFrom, port);
    if (ms < 0) {
      ++after.failed;
    } else {
      after.ms.push_back(ms);
    }
  }
  int closedLater = 0;
  for (int fd : fds) closedLater += ClosedByPeer(fd);

  std::printf("idle flood from %s: %d connections opened in %.0f ms (%d connects failed)\n", from,
              static_cast<int>(fds.size()), buildMs, refusedConnect);
  std::printf("  closed by the server at once: %d; still held: %d\n", closed, static_cast<int>(fds.size()) - closedLater);
  during.Print("/ready while it builds up:");
  after.Print("/ready while it stands:");
  for (int fd : fds) close(fd);
  return during.failed + after.failed == 0 ? 0 : 1;
}
