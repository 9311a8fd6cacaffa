#pragma once
// The real velgrim-rooms, started as a child process on a free loopback port: its start-up
// line gives the port, its stderr (the room log) is kept, and it can be signalled, awaited or
// killed. Killed with SIGKILL when the object goes, if still running.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RoomsProcess {
 public:
  static std::string BinaryPath() { return std::string(VELGRIM_BINARY_DIR) + "/rooms/velgrim-rooms"; }

  // Runs velgrim-rooms with `args`. To serve, it listens on a free loopback port unless args
  // name one, and the start-up line is awaited (port() is 0 when it did not come).
  explicit RoomsProcess(std::vector<std::string> args, bool serve = true) {
    std::vector<std::string> argv = {BinaryPath()};
    if (serve && std::find(args.begin(), args.end(), "--listen") == args.end())
      argv.insert(argv.end(), {"--listen", "127.0.0.1:0"});
    argv.insert(argv.end(), args.begin(), args.end());
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
      std::vector<char*> cargv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      execv(cargv[0], cargv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    drain_ = std::thread([this] { DrainStderr(); });
    if (!serve) return;
    const std::string banner = "velgrim-rooms listening on 127.0.0.1:";
    std::string line = ReadLine(std::chrono::seconds(10));
    if (line.rfind(banner, 0) == 0) port_ = static_cast<uint16_t>(std::stoi(line.substr(banner.size())));
  }
  ~RoomsProcess() {
    if (pid_ > 0 && status_ == kRunning) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (drain_.joinable()) drain_.join();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }
  RoomsProcess(const RoomsProcess&) = delete;
  RoomsProcess& operator=(const RoomsProcess&) = delete;

  // A UDP port on loopback that was free a moment ago, to start a service on again and again.
  static uint16_t FreeUdpPort() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
  }

  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // The next stdout line, or what came before the timeout or the end.
  std::string ReadLine(std::chrono::milliseconds timeout) {
    std::string line;
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char c;
      if (read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return line;
  }
  // Everything the service wrote on stderr so far.
  std::string log() {
    std::lock_guard<std::mutex> l(m_);
    return log_;
  }
  void Signal(int sig) {
    if (pid_ > 0 && status_ == kRunning) kill(pid_, sig);
  }
  // The exit status; -1 if it was still running after `timeout`.
  int Wait(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (status_ == kRunning && pid_ > 0) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (drain_.joinable()) drain_.join();  // stderr is complete once the child is gone
    return status_;
  }

 private:
  static constexpr int kRunning = -1000;
  void DrainStderr() {
    char buf[4096];
    for (;;) {
      ssize_t n = read(err_, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard<std::mutex> l(m_);
      if (log_.size() < (1u << 20)) log_.append(buf, static_cast<size_t>(n));
    }
  }
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  uint16_t port_ = 0;
  int status_ = kRunning;
  std::thread drain_;
  std::mutex m_;
  std::string log_;
};

}  // namespace testsupport
