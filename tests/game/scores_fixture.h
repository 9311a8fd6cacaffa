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
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/world.h"
#include "engine/net/web_request.h"
#include "game/scores/score_service_client.h"
#include "support/child_process.h"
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

// Another device's score post as the game sends it. Every such device posts the same secret:
// the server binds each one to the first secret it posts.
inline ScorePost OtherDevicePost(const std::string& id, const std::string& name, int score, const std::string& country,
                                 int win = 0, const std::string& avatar = "Null") {
  ScorePost post;
  post.idUser = id;
  post.name = name;
  post.avatar = avatar;
  post.score = static_cast<float>(score);
  post.country = country;
  post.win = win;
  post.secret = std::string(64, 'c');
  return post;
}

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
    std::vector<std::string> args = {binary, "--listen", "127.0.0.1:0", "--db", "sqlite:" + dbFile};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    child_ = std::make_unique<testsupport::ChildProcess>(args);
    // "velgrim-server listening on 127.0.0.1:PORT"
    std::string line = child_->ReadLine(std::chrono::seconds(10));
    const std::string banner = "velgrim-server listening on ";
    if (line.rfind(banner, 0) != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      error_ = "unexpected start-up line: \"" + line + "\" " + log();
      return;
    }
    base_ = "http://" + line.substr(banner.size()) + "/";
  }
  // What the server wrote on stderr so far.
  std::string log() { return child_ ? child_->log() : std::string(); }
  ~ServerProcess() {
    if (!child_) return;
    child_->Signal(SIGTERM);
    child_->Wait(std::chrono::seconds(5));  // then the child's own end kills it
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& base() const { return base_; }
  const std::string& error() const { return error_; }

 private:
  std::unique_ptr<testsupport::ChildProcess> child_;
  std::string base_;
  std::string error_;
};

}  // namespace velgrim::scorestest
