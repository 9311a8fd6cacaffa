#pragma once
// A loopback HTTP responder for tests of our web clients: answers connections one at a time
// with scripted replies, late on purpose when asked, and records every request it read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

inline std::string HttpReply(int status, const std::string& body, const std::string& type = "text/plain") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Answers connections one at a time with scripted replies (the last one repeats), each after an
// optional real-time delay, and records every request it read.
class Responder {
 public:
  struct Answer {
    std::string reply;  // a whole HTTP response
    int delayMs = 0;
  };
  // Answers each request by what it asks (for example by its path), whatever the order the
  // requests come in.
  using Handler = std::function<Answer(const std::string& request)>;
  explicit Responder(Handler handler) : handler_(std::move(handler)) { Listen(); }
  explicit Responder(std::vector<Answer> answers) : answers_(answers.begin(), answers.end()) { Listen(); }
  ~Responder() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> l(m_);
    return requests_;
  }
  // The body of the n-th request (after the blank line).
  std::string body(size_t n) {
    auto r = requests();
    if (n >= r.size()) return {};
    size_t head = r[n].find("\r\n\r\n");
    return head == std::string::npos ? std::string() : r[n].substr(head + 4);
  }
  size_t count() { return requests().size(); }

 private:
  void Listen() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 128);  // a board's 30 pictures come at once
    thread_ = std::thread([this] { Serve(); });
  }
  void Serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
      }
      size_t cl = req.find("Content-Length: ");
      size_t head = req.find("\r\n\r\n");
      if (cl != std::string::npos && head != std::string::npos) {
        size_t want = std::stoul(req.substr(cl + 16));
        while (req.size() - head - 4 < want) {
          ssize_t n = read(c, buf, sizeof buf);
          if (n <= 0) break;
          req.append(buf, static_cast<size_t>(n));
        }
      }
      Answer answer;
      {
        std::lock_guard<std::mutex> l(m_);
        requests_.push_back(req);
        if (handler_) {
          answer = handler_(req);
        } else {
          answer = answers_.front();
          if (answers_.size() > 1) answers_.pop_front();
        }
      }
      // Sleep in slices so a stopping test does not wait for the whole delay.
      for (int waited = 0; waited < answer.delayMs && !stop_; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      (void)!write(c, answer.reply.data(), answer.reply.size());
      close(c);
    }
  }
  std::deque<Answer> answers_;
  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex m_;
  std::vector<std::string> requests_;
};

}  // namespace testsupport
