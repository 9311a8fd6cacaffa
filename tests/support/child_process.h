#pragma once
// A program run by a test as a child process: its stdout is read line by line, its stderr kept
// (up to 1 MiB) as it comes, so a chatty log never fills a pipe; it can be signalled and awaited,
// and is killed with SIGKILL when the object goes if it still runs.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> argv) {
    int out[2], err[2];
    if (pipe(out) != 0) return;
    if (pipe(err) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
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
    reader_ = std::thread([this, o = out[0], e = err[0]] { Read(o, e); });
  }
  ~ChildProcess() {
    if (Running()) {
      kill(pid_, SIGKILL);
      Wait(std::chrono::seconds(5));
    }
    if (reader_.joinable()) reader_.join();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running() const { return pid_ > 0 && status_ == kRunning; }

  // The next whole stdout line; what came of it so far when the timeout or the end comes first.
  std::string ReadLine(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      {
        std::lock_guard<std::mutex> l(m_);
        size_t nl = out_.find('\n');
        if (nl != std::string::npos || outClosed_ || std::chrono::steady_clock::now() > until) {
          std::string line = out_.substr(0, nl);
          out_.erase(0, nl == std::string::npos ? out_.size() : nl + 1);
          return line;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Everything written on stderr so far.
  std::string log() {
    std::lock_guard<std::mutex> l(m_);
    return log_;
  }
  void Signal(int sig) {
    if (Running()) kill(pid_, sig);
  }
  // The exit status (128 + N after signal N); -1 if it still runs after `timeout`.
  int Wait(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        break;
      }
      if (std::chrono::steady_clock::now() > until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (reader_.joinable()) reader_.join();  // both outputs are complete once the child is gone
    return pid_ > 0 ? status_ : -1;
  }

 private:
  static constexpr int kRunning = -1000;
  void Read(int out, int err) {
    pollfd p[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    char buf[4096];
    while (open > 0) {
      if (poll(p, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(p[i].fd, buf, sizeof buf);
        std::lock_guard<std::mutex> l(m_);
        if (n <= 0) {
          close(p[i].fd);
          p[i].fd = -1;
          --open;
          if (i == 0) outClosed_ = true;
        } else {
          std::string& to = i == 0 ? out_ : log_;
          if (to.size() < (1u << 20)) to.append(buf, static_cast<size_t>(n));
        }
      }
    }
  }

  pid_t pid_ = -1;
  int status_ = kRunning;
  std::thread reader_;
  std::mutex m_;
  std::string out_, log_;
  bool outClosed_ = false;
};

}  // namespace testsupport
