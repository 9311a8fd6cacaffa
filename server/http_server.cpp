#include "server/http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velgrim::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::string_view View(beast::string_view s) { return {s.data(), s.size()}; }

std::string EndpointText(const tcp::endpoint& ep) {
  std::string host = ep.address().to_string();
  if (ep.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

void LogLine(std::string_view method, std::string_view path, int status, double ms, std::string_view remote,
             std::string_view note) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  int millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  std::string line;
  line.reserve(160);
  line += stamp;
  line += ' ';
  // The method and path come from the client: keep them short and printable in the log.
  for (std::string_view part : {method.substr(0, 16), path.substr(0, 200)}) {
    for (char c : part) line.push_back(c > 0x20 && c < 0x7F ? c : '?');
    line.push_back(' ');
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, "%d %.2fms ", status, ms);
  line += tail;
  line += remote;
  if (!note.empty()) {
    line += " (";
    line += note;
    line += ')';
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

class Session;

}  // namespace

struct HttpServer::Impl {
  HttpConfig config;
  Service& service;

  // Declared before the I/O objects: sessions unregister themselves while those are torn down.
  std::mutex sessionsMutex;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;

  asio::io_context ioc;
  asio::thread_pool workers;
  asio::strand<asio::io_context::executor_type> control;
  tcp::acceptor acceptor;
  asio::signal_set signals;
  asio::steady_timer acceptRetry;
  asio::steady_timer drainCheck;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  std::atomic<bool> draining{false};
  Clock::time_point drainDeadline;
  tcp::endpoint bound;
  std::vector<std::thread> threads;

  Impl(HttpConfig c, Service& s)
      : config(std::move(c)),
        service(s),
        ioc(std::max(1, config.ioThreads)),
        workers(static_cast<size_t>(std::max(1, config.workerThreads))),
        control(asio::make_strand(ioc)),
        acceptor(control),
        signals(control),
        acceptRetry(control),
        drainCheck(control) {}

  void Listen() {
    beast::error_code ec;
    auto address = asio::ip::make_address(config.host, ec);
    if (ec) throw std::runtime_error("bad listen address " + config.host);
    tcp::endpoint ep(address, config.port);
    acceptor.open(ep.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("cannot listen on " + EndpointText(ep) + ": " + ec.message());
    bound = acceptor.local_endpoint();
  }

  void Begin() {
    guard.emplace(ioc.get_executor());
    asio::dispatch(control, [this] {
      Accept();
      if (config.handleSignals) {
        signals.add(SIGINT);
        signals.add(SIGTERM);
        WaitSignal();
      }
    });
  }

  void WaitSignal() {
    signals.async_wait([this](beast::error_code ec, int) {
      if (ec) return;
      if (draining) {
        ioc.stop();  // a second signal: stop without waiting
        return;
      }
      StartDrain();
      WaitSignal();
    });
  }

  void Accept();

  size_t SessionCount() {
    std::lock_guard lock(sessionsMutex);
    return sessions.size();
  }

  void StartDrain();
  void CheckDrained() {
    drainCheck.expires_after(std::chrono::milliseconds(20));
    drainCheck.async_wait([this](beast::error_code ec) {
      if (ec) return;
      if (SessionCount() == 0) {
        signals.clear();
        signals.cancel();
        guard.reset();
      } else if (Clock::now() >= drainDeadline) {
        ioc.stop();
      } else {
        CheckDrained();
      }
    });
  }

  void RunThreads(int extra) {
    for (int i = 0; i < extra; ++i) threads.emplace_back([this] { ioc.run(); });
  }
  void JoinThreads() {
    for (auto& t : threads) {
      if (t.joinable()) t.join();
    }
    threads.clear();
    workers.join();
  }
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpServer::Impl& server)
      : stream_(std::move(socket)), readTimer_(stream_.get_executor()), server_(server) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    remote_ = ec ? "?" : ep.address().to_string();
    stream_.socket().set_option(tcp::no_delay(true), ec);
  }

  ~Session() {
    std::lock_guard lock(server_.sessionsMutex);
    server_.sessions.erase(this);
  }

  void Start() {
    {
      std::lock_guard lock(server_.sessionsMutex);
      server_.sessions.emplace(this, weak_from_this());
    }
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Next(); });
  }

  // At the drain: a connection waiting for its next request goes now; one with a request in
  // progress finishes it and then closes.
  void CloseIfIdle() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (self->state_ == State::kIdle) self->Close();
    });
  }

 private:
  enum class State { kIdle, kReading, kHandling, kWriting, kClosing };

  void Next() {
    if (server_.draining) return Close();
    if (buffer_.size() > 0) return StartRequest();
    state_ = State::kIdle;
    stream_.expires_after(server_.config.idleTimeout);
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->buffer_.commit(n);
      if (ec || n == 0) return self->Close();
      self->StartRequest();
    });
  }

  void StartRequest() {
    state_ = State::kReading;
    started_ = Clock::now();
    method_.clear();
    path_.clear();
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(server_.config.maxHeaderBytes));
    parser_->body_limit(server_.config.maxBodyBytes);
    // Our own timer rather than the stream's: the stream's closes the socket, and a client that
    // stalled half-way through its request should still hear why it is being dropped.
    stream_.expires_never();
    readTimedOut_ = false;
    readTimer_.expires_after(server_.config.readTimeout);
    readTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->state_ != State::kReading) return;
      self->readTimedOut_ = true;
      beast::error_code ignored;
      self->stream_.socket().cancel(ignored);
    });
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return ReadFailed(ec);
    auto& req = parser_->get();
    method_ = std::string(View(req.method_string()));
    std::string_view target = View(req.target());
    path_ = std::string(target.substr(0, target.find('?')));
    if (beast::iequals(req[http::field::expect], "100-continue")) {
      auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, req.version());
      http::async_write(stream_, *cont, [self = shared_from_this(), cont](beast::error_code ec, size_t) {
        if (ec) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnBody(ec); });
  }

  void ReadFailed(beast::error_code ec) {
    readTimer_.cancel();
    if (readTimedOut_) return Fail(408, "request took too long");
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted) {
      return Close();
    }
    if (ec == http::error::header_limit) return Fail(431, "header too large");
    if (ec == http::error::body_limit) return Fail(413, "body too large");
    if (ec.category() == beast::error_code(http::error::bad_target).category() || ec == http::error::partial_message) {
      return Fail(400, "malformed HTTP request");
    }
    Close();
  }

  void Fail(int status, std::string reason) {
    Reply r = Refuse(status, std::move(reason));
    Write(std::move(r), false, 11, false);
  }

  void OnBody(beast::error_code ec) {
    if (ec) return ReadFailed(ec);
    readTimer_.cancel();
    state_ = State::kHandling;
    auto req = std::make_shared<http::request<http::string_body>>(parser_->release());
    // Database calls block, so requests run on the worker pool and I/O threads never wait.
    asio::post(server_.workers, [self = shared_from_this(), req] {
      Request view;
      view.method = View(req->method_string());
      view.target = View(req->target());
      view.contentType = View((*req)[http::field::content_type]);
      view.body = req->body();
      view.remote = self->remote_;
      Reply reply = self->server_.service.Handle(view);
      bool keep = req->keep_alive();
      unsigned version = req->version();
      bool head = req->method() == http::verb::head;
      asio::post(self->stream_.get_executor(), [self, reply = std::move(reply), keep, version, head]() mutable {
        self->Write(std::move(reply), keep, version, head);
      });
    });
  }

  void Write(Reply reply, bool keepAlive, unsigned version, bool head) {
    state_ = State::kWriting;
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), version);
    res->set(http::field::server, "velgrim-server");
    res->set(http::field::content_type, reply.contentType);
    if (!reply.location.empty()) res->set(http::field::location, reply.location);
    if (!reply.allow.empty()) res->set(http::field::allow, reply.allow);
    if (!reply.cacheControl.empty()) res->set(http::field::cache_control, reply.cacheControl);
    bool keep = keepAlive && !server_.draining && reply.status != 408 && reply.status != 413 && reply.status != 431 &&
                !(reply.status == 400 && !parser_->is_done());
    res->keep_alive(keep);
    if (head) {
      res->content_length(reply.body.size());
    } else {
      res->body() = std::move(reply.body);
      res->prepare_payload();
    }
    stream_.expires_after(server_.config.readTimeout);
    http::async_write(stream_, *res, [self = shared_from_this(), res, keep, note = std::move(reply.note)](
                                         beast::error_code ec, size_t) {
      if (self->server_.config.logRequests) {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - self->started_).count();
        LogLine(self->method_.empty() ? "-" : self->method_, self->path_.empty() ? "-" : self->path_,
                res->result_int(), ms, self->remote_, note);
      }
      if (ec) return self->Close();
      if (!keep) return self->Linger();
      self->Next();
    });
  }

  // Closing with unread input makes the kernel reset the connection, which can destroy the
  // reply before the client reads it: stop sending, swallow what is still coming for a moment.
  void Linger() {
    state_ = State::kClosing;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return Close();
    stream_.expires_after(std::min<std::chrono::milliseconds>(server_.config.readTimeout, std::chrono::seconds(2)));
    Discard();
  }

  void Discard() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16384), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->discarded_ += n;
      if (ec || self->discarded_ > (4u << 20)) return self->Close();
      self->Discard();
    });
  }

  void Close() {
    state_ = State::kClosing;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  asio::steady_timer readTimer_;
  bool readTimedOut_ = false;
  beast::flat_buffer buffer_{64 * 1024};
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpServer::Impl& server_;
  std::string remote_;
  State state_ = State::kIdle;
  Clock::time_point started_ = Clock::now();
  std::string method_, path_;
  size_t discarded_ = 0;
};

}  // namespace

void HttpServer::Impl::Accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of file descriptors and the like: try again shortly instead of spinning.
      acceptRetry.expires_after(std::chrono::milliseconds(50));
      acceptRetry.async_wait([this](beast::error_code e) {
        if (!e && acceptor.is_open()) Accept();
      });
      return;
    }
    if (SessionCount() >= config.maxConnections) {
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      std::make_shared<Session>(std::move(socket), *this)->Start();
    }
    Accept();
  });
}

void HttpServer::Impl::StartDrain() {
  if (draining.exchange(true)) return;
  service.SetDraining(true);
  beast::error_code ec;
  acceptor.close(ec);
  acceptRetry.cancel();
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(sessionsMutex);
    for (auto& [_, weak] : sessions) {
      if (auto s = weak.lock()) live.push_back(std::move(s));
    }
  }
  for (auto& s : live) s->CloseIfIdle();
  drainDeadline = Clock::now() + config.drainTimeout;
  CheckDrained();
}

HttpServer::HttpServer(HttpConfig config, Service& service)
    : impl_(std::make_shared<Impl>(std::move(config), service)) {
  impl_->Listen();
}

HttpServer::~HttpServer() {
  if (!impl_->threads.empty()) {
    Drain();
    Wait();
  }
}

std::string HttpServer::Address() const { return EndpointText(impl_->bound); }
uint16_t HttpServer::Port() const { return impl_->bound.port(); }

void HttpServer::Run() {
  impl_->Begin();
  impl_->RunThreads(std::max(1, impl_->config.ioThreads) - 1);
  impl_->ioc.run();
  impl_->JoinThreads();
}

void HttpServer::Start() {
  impl_->Begin();
  impl_->RunThreads(std::max(1, impl_->config.ioThreads));
}

void HttpServer::Wait() { impl_->JoinThreads(); }

void HttpServer::Drain() {
  asio::post(impl_->control, [impl = impl_.get()] { impl->StartDrain(); });
}

}  // namespace velgrim::server
