#pragma once
// The HTTP/1.1 front: asynchronous sockets on a few threads, each thread with its own
// connections. What needs no database is answered on those threads; posts go to the store's
// writer and board reads to a worker pool. Timeouts, size limits, connection caps, keep-alive
// and a graceful drain.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "server/service.h"

namespace velgrim::server {

struct HttpConfig {
  std::string host = "127.0.0.1";
  uint16_t port = 8080;  // 0 picks a free port
  int ioThreads = 2;
  int workerThreads = 4;
  // A connection must deliver its request line this soon after it opened (or, kept alive, after
  // the first byte of its next request).
  std::chrono::milliseconds lineTimeout{5000};
  std::chrono::milliseconds readTimeout{10000};  // to receive a whole request, and to send the reply
  std::chrono::milliseconds idleTimeout{30000};  // a kept-alive connection with no new request
  std::chrono::milliseconds drainTimeout{15000}; // longest wait for requests in flight at shutdown
  size_t maxBodyBytes = 8192;
  size_t maxUploadBytes = 2 << 20;  // picture and photo uploads of the friends service
  size_t maxHeaderBytes = 8192;
  // All connections; the last tenth of them only goes to addresses that hold none yet, so a
  // crowd of busy addresses cannot lock newcomers out.
  size_t maxConnections = 10000;
  size_t maxPerAddress = 256;
  bool handleSignals = false;  // SIGINT and SIGTERM start the drain
  bool logRequests = true;     // one line per request on stderr
};

class HttpServer {
 public:
  // Binds and listens at once; throws std::runtime_error with a one-line reason.
  HttpServer(HttpConfig config, Service& service);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // "HOST:PORT" actually bound ("[::1]:PORT" for IPv6).
  std::string Address() const;
  uint16_t Port() const;

  // Serves on the calling thread plus the other I/O threads until the drain has finished.
  void Run();
  // Serves on background threads; Wait() joins them.
  void Start();
  void Wait();
  // Stop accepting, let requests in flight finish, close idle connections. Thread-safe.
  void Drain();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace velgrim::server
