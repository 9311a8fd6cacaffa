#pragma once
// Shared by the score-service tests: the frame loop they drive, a small loopback HTTP responder
// for what the real server cannot do on purpose (answer late, serve chosen pictures, refuse on
// cue), and the real velgrim-server started as a child process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "support/http_responder.h"

namespace velgrim::scorestest {

// A World with the web pump, stepped in small real-time slices.
class FrameLoop {
 public:
  FrameLoop() { world.AddSubsystem<vg::WebClientPump>(); }
  // Steps frames of gameDt game seconds (with a short real pause each) until done() or the
  // real-time budget is spent. True when done() became true.
  bool RunUntil(const std::function<bool()>& done, double realSeconds = 10, float gameDt = 1.0f / 60.0f) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      world.Step(gameDt);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Runs frames for a span of game time.
  void RunFor(double gameSeconds, float gameDt = 1.0f / 60.0f) {
    double end = world.time.time + gameSeconds;
    while (world.time.time < end) {
      world.Step(gameDt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  vg::World world;
};

using testsupport::HttpReply;
using testsupport::Responder;

// The real score server, started on a free loopback port with a throw-away database and
// stopped (SIGTERM, then SIGKILL after 5 s) when the object goes.
class ServerProcess {
 public:
  // The server's sources are part of this tree, so its binary must have been built.
  static bool InSourceTree() { return access((std::string(VELGRIM_SOURCE_DIR) + "/server/main.cpp").c_str(), R_OK) == 0; }
  // The build's server; VELGRIM_SERVER_BINARY names another one.
  static std::string BinaryPath() {
    const char* other = std::getenv("VELGRIM_SERVER_BINARY");
    return other && *other ? other : std::string(VELGRIM_BINARY_DIR) + "/server/velgrim-server";
  }

  // dbFile: the SQLite file to use. On failure error() says why and base() is empty.
  explicit ServerProcess(const std::string& dbFile, std::vector<std::string> extraArgs = {}) {
    const std::string binary = BinaryPath();
    if (access(binary.c_str(), X_OK) != 0) {
      error_ = binary + " is not built";
      return;
    }
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
      error_ = "no pipe";
      return;
    }
    std::vector<std::string> args = {binary, "--listen", "127.0.0.1:0", "--db", "sqlite:" + dbFile};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    stdout_ = out[0];
    stderr_ = err[0];
    // "velgrim-server listening on 127.0.0.1:PORT"
    std::string line = ReadLine(10000);
    // From here on both outputs are read and kept, so a chatty log never fills a pipe.
    drain_ = std::thread([this] { Drain(); });
    const std::string banner = "velgrim-server listening on ";
    if (line.rfind(banner, 0) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      error_ = "unexpected start-up line: \"" + line + "\" " + log();
      return;
    }
    base_ = "http://" + line.substr(banner.size()) + "/";
  }
  // What the server wrote on stderr so far.
  std::string log() {
    std::lock_guard<std::mutex> l(m_);
    return log_;
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 500; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    if (drain_.joinable()) drain_.join();  // the outputs close when the child is gone
    if (stdout_ >= 0) close(stdout_);
    if (stderr_ >= 0) close(stderr_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& base() const { return base_; }
  const std::string& error() const { return error_; }

 private:
  std::string ReadLine(int timeoutMs) {
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char c;
      if (read(stdout_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return line;
  }
  void Drain() {
    pollfd p[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
      if (poll(p, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
          p[i].fd = -1;
          --open;
        } else if (i == 1) {
          std::lock_guard<std::mutex> l(m_);
          if (log_.size() < (1u << 20)) log_.append(buf, static_cast<size_t>(n));
        }
      }
    }
  }
  pid_t pid_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::thread drain_;
  std::mutex m_;
  std::string log_;
  std::string base_;
  std::string error_;
};

}  // namespace velgrim::scorestest
