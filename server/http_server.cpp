/*
 * Accepts connections on the first I/O context, deals them out in turn to all contexts, and runs
 * each as a Session that reads a request, has it answered and writes the reply, again and again
 * while the connection is kept. A session's socket and timer handlers run on its own context's
 * thread; replies made elsewhere return through Deliver and that context's mailbox. Connection
 * counts and the session list are shared under one mutex. Begin must come before the threads run.
 * A drain closes the acceptor, waits for the sessions to end, then lets the contexts run out of
 * work.
 */
#include "server/http_server.h"

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/batch_scope.h"
#include "server/http_request.h"

namespace velgrim::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

std::string_view View(beast::string_view s) { return {s.data(), s.size()}; }

// An IPv6 address is bracketed so that its colons stay apart from the one before the port, as in
// "[::1]:8080".
std::string EndpointText(const tcp::endpoint& ep) {
  std::string host = ep.address().to_string();
  if (ep.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

std::string Timestamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  int millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return stamp;
}

void LogLine(std::string_view method, std::string_view path, int status, double ms, std::string_view remote,
             std::string_view note) {
  // The line is built whole and written with one fwrite, so lines from different I/O threads do
  // not run into each other.
  std::string line;
  line.reserve(160);
  line += Timestamp();
  line += ' ';
  // The method and path come from the client: keep them short and printable in the log.
  for (std::string_view part : {method.substr(0, 16), path.substr(0, 200)}) {
    if (part.empty()) part = "-";
    // A space turns into '?' as well, and an empty part into "-", so method and path stay exactly
    // one field each. Bytes above 0x7E fail the test whether char is signed or not.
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

// Client addresses as 16 bytes (IPv4 mapped into IPv6), for the per-address count.
using AddressKey = std::array<uint8_t, 16>;
// Mixes the two halves of the address into one number. For a mapped IPv4 address the first eight
// bytes are zero, so the result rests on the second half alone. A collision costs only lookup
// time, since the map still compares whole keys.
struct AddressHash {
  size_t operator()(const AddressKey& k) const {
    uint64_t a, b;
    std::memcpy(&a, k.data(), 8);
    std::memcpy(&b, k.data() + 8, 8);
    return std::hash<uint64_t>{}(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};

AddressKey KeyOf(const asio::ip::address& a) {
  if (a.is_v4()) return asio::ip::make_address_v6(asio::ip::v4_mapped, a.to_v4()).to_bytes();
  return a.to_v6().to_bytes();
}

// Declared ahead because Impl holds pointers to sessions, while the body of Session uses the
// members of Impl.
class Session;

}  // namespace

// The state shared by all connections. `mutex` guards sessions, perAddress and connections. The
// acceptor, the signals, the two timers, nextContext and the turned-away count are used without a
// lock, because once serving has begun they are touched only by handlers on the first context.
struct HttpServer::Impl {
  HttpConfig config;
  Service& service;

  // Declared before the I/O objects: sessions unregister themselves while those are torn down.
  std::mutex mutex;
  // Weak pointers, so the list does not keep a connection alive: its pending handlers do that, and
  // the session goes when the last of them is gone.
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::unordered_map<AddressKey, uint32_t, AddressHash> perAddress;
  size_t connections = 0;
  uint64_t turnedAway = 0;
  Clock::time_point turnedAwayLogged{};

  // One context per I/O thread: a connection lives on one thread, so nothing of it needs a lock.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  // These keep run() from returning while a context has nothing to do; the end of the drain
  // releases them.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  size_t nextContext = 0;
  // Replies made on other threads (the writer, the board readers) wait here for their
  // connection's thread; one wake-up carries all that piled up meanwhile.
  struct Mailbox {
    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<Session>, Reply>> replies;
    std::vector<std::pair<std::shared_ptr<Session>, Reply>> taken;  // the thread's own
  };
  std::vector<std::unique_ptr<Mailbox>> mailboxes;
  asio::thread_pool workers;
  tcp::acceptor acceptor;
  asio::signal_set signals;
  asio::steady_timer acceptRetry;
  asio::steady_timer drainCheck;
  // Atomic because it is set on the control thread and read by sessions on every I/O thread.
  std::atomic<bool> draining{false};
  Clock::time_point drainDeadline;
  tcp::endpoint bound;
  std::vector<std::thread> threads;

  static std::vector<std::unique_ptr<Mailbox>> MakeMailboxes(size_t n) {
    std::vector<std::unique_ptr<Mailbox>> v;
    for (size_t i = 0; i < n; ++i) v.push_back(std::make_unique<Mailbox>());
    return v;
  }

  // Makes at least one context even for zero or a negative number, since contexts[0] carries the
  // control work. The argument 1 tells asio to expect a single thread running the context.
  static std::vector<std::unique_ptr<asio::io_context>> MakeContexts(int n) {
    std::vector<std::unique_ptr<asio::io_context>> v;
    for (int i = 0; i < std::max(1, n); ++i) v.push_back(std::make_unique<asio::io_context>(1));
    return v;
  }

  // Members are initialized in the order of their declaration, and this relies on it: `config` has
  // taken over `c` before its fields are read, and `contexts` is filled before its size and first
  // element are used.
  Impl(HttpConfig c, Service& s)
      : config(std::move(c)),
        service(s),
        contexts(MakeContexts(config.ioThreads)),
        mailboxes(MakeMailboxes(contexts.size())),
        workers(static_cast<size_t>(std::max(1, config.workerThreads))),
        acceptor(*contexts[0]),
        signals(*contexts[0]),
        acceptRetry(*contexts[0]),
        drainCheck(*contexts[0]) {}

  // The control work (accepting, signals, the drain) lives on the first context.
  asio::io_context& control() { return *contexts[0]; }

  // Each step runs only if the one before succeeded, so `ec` still holds the first failure when it
  // is reported.
  void Listen() {
    beast::error_code ec;
    auto address = asio::ip::make_address(config.host, ec);
    if (ec) throw std::runtime_error("bad listen address " + config.host);
    tcp::endpoint ep(address, config.port);
    acceptor.open(ep.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(ep, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    // Accept's inner loop needs this: with a blocking acceptor its synchronous accept would stall
    // the control thread once the queue is empty.
    if (!ec) acceptor.non_blocking(true, ec);
    if (ec) throw std::runtime_error("cannot listen on " + EndpointText(ep) + ": " + ec.message());
    // Asked back from the socket, since with port 0 the system has just chosen the number.
    bound = acceptor.local_endpoint();
  }

  // Only queues work; nothing happens until a thread runs the contexts. The guards must exist
  // first, or a context without work would return from run() at once.
  void Begin() {
    for (auto& c : contexts) guards.push_back(asio::make_work_guard(*c));
    asio::dispatch(control(), [this] {
      Accept();
      if (config.handleSignals) {
        signals.add(SIGINT);
        signals.add(SIGTERM);
        WaitSignal();
      }
    });
  }

  // Makes every run() return with handlers still pending. Those handlers, and the sessions they
  // hold, are destroyed along with the contexts.
  void StopAll() {
    for (auto& c : contexts) c->stop();
  }

  void WaitSignal() {
    signals.async_wait([this](beast::error_code ec, int) {
      if (ec) return;
      // A drain begun through Drain() counts too: after it, the first signal already stops the
      // server.
      if (draining) {
        StopAll();  // a second signal: stop without waiting
        return;
      }
      StartDrain();
      WaitSignal();
    });
  }

  size_t NextContext() {
    size_t c = nextContext;
    nextContext = (nextContext + 1) % contexts.size();
    return c;
  }

  // From any thread: hands a reply to its connection's thread.
  void Deliver(size_t lane, std::shared_ptr<Session> session, Reply reply);
  void DeliverPending(size_t lane);

  void Accept();
  void Admit(tcp::socket socket, size_t lane);

  // Counts the connection in, or says why not.
  const char* Enter(const AddressKey& key) {
    std::lock_guard lock(mutex);
    if (connections >= config.maxConnections) return "server full";
    auto it = perAddress.find(key);
    uint32_t held = it == perAddress.end() ? 0 : it->second;
    if (held >= config.maxPerAddress) return "too many from one address";
    // With 10000 connections allowed, the reserve is 1000: from 9000 on, an address that already
    // holds one is refused, while a new address gets in until 10000. The floor of 1 keeps a
    // reserve when the limit is below 10.
    size_t reserve = std::max<size_t>(1, config.maxConnections / 10);
    if (held > 0 && connections + reserve >= config.maxConnections) return "server nearly full";
    ++perAddress[key];
    ++connections;
    return nullptr;
  }

  // Undoes one successful Enter. Erasing an entry that reaches zero keeps the map from growing
  // with every address ever seen.
  void Leave(const AddressKey& key) {
    std::lock_guard lock(mutex);
    --connections;
    auto it = perAddress.find(key);
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
  }

  // Connections turned away are summed up in one line a second at most, so a flood cannot
  // flood the log as well.
  void NoteTurnedAway(std::string_view remote, const char* why) {
    ++turnedAway;
    auto now = Clock::now();
    // Inside the quiet second only the count rises, and the next line printed carries it. The last
    // refusals of a burst therefore stay unreported until another connection is turned away.
    if (!config.logRequests || now - turnedAwayLogged < std::chrono::seconds(1)) return;
    std::fprintf(stderr, "%s connections turned away: %llu (latest %.*s: %s)\n", Timestamp().c_str(),
                 static_cast<unsigned long long>(turnedAway), static_cast<int>(remote.size()), remote.data(), why);
    turnedAway = 0;
    turnedAwayLogged = now;
  }

  size_t SessionCount() {
    std::lock_guard lock(mutex);
    return sessions.size();
  }

  void StartDrain();
  // Looks every 20 ms whether the last session has gone, and past the deadline stops the contexts
  // with requests still unfinished.
  void CheckDrained() {
    drainCheck.expires_after(std::chrono::milliseconds(20));
    drainCheck.async_wait([this](beast::error_code ec) {
      if (ec) return;
      if (SessionCount() == 0) {
        // The signal wait and the guards both count as outstanding work. Without them each run()
        // returns by itself after its last handler.
        signals.clear();
        signals.cancel();
        guards.clear();
      } else if (Clock::now() >= drainDeadline) {
        StopAll();
      } else {
        CheckDrained();
      }
    });
  }

  // Run passes 1, because the calling thread serves context 0 itself; Start passes 0.
  void RunThreads(size_t from) {
    for (size_t i = from; i < contexts.size(); ++i) threads.emplace_back([c = contexts[i].get()] { c->run(); });
  }
  void JoinThreads() {
    for (auto& t : threads) {
      if (t.joinable()) t.join();
    }
    // The destructor takes an empty list to mean that nothing is left to drain or join.
    threads.clear();
    workers.join();
  }
};

namespace {

// One connection, from accept to close. Every pending handler holds a shared pointer to it, so it
// lives as long as something may still call back. Its fields have no lock: after Start they are
// used on its context's thread, and work on other threads hands its reply to Deliver.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, size_t lane, HttpServer::Impl& server, AddressKey key, std::string remote)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), lane_(lane), server_(server), key_(key),
        remote_(std::move(remote)) {
    beast::error_code ec;
    socket_.set_option(tcp::no_delay(true), ec);
  }

  // Gives back the place that Enter counted. The inner block must end before Leave, which locks
  // the same non-recursive mutex.
  ~Session() {
    {
      std::lock_guard lock(server_.mutex);
      server_.sessions.erase(this);
    }
    server_.Leave(key_);
  }

  // Runs on the accepting thread, so the first step is dispatched to the connection's own.
  // Registration needs a finished shared pointer, which the constructor does not have yet.
  void Start() {
    {
      std::lock_guard lock(server_.mutex);
      server_.sessions.emplace(this, weak_from_this());
    }
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->Await(self->server_.config.lineTimeout); });
  }

  // At the drain: a connection waiting for its next request goes now; one with a request in
  // progress finishes it and then closes.
  void CloseIfIdle() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      if (self->phase_ == Phase::kIdle) self->Close();
    });
  }

 private:
  // kIdle: no byte of the next request yet; kLine: its request line is arriving.
  enum class Phase { kIdle, kLine, kReading, kHandling, kWriting, kClosing };

  // ---- deadlines: one timer, moved only when a deadline comes sooner than it is set for, so
  // a busy kept-alive connection costs no timer work per request.
  void SetDeadline(Clock::duration d) {
    deadline_ = Clock::now() + d;
    // A later deadline changes only deadline_; when the pending wait ends, OnTimer finds time left
    // and arms again.
    if (!armed_ || deadline_ < armedAt_) Arm();
  }
  void ClearDeadline() { deadline_ = Clock::time_point::max(); }
  void Arm() {
    armed_ = true;
    armedAt_ = deadline_;
    // Setting a new expiry cancels the wait still pending. Its handler then gets operation_aborted
    // and must leave armed_ alone, which by now describes the new wait.
    timer_.expires_at(deadline_);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) { self->OnTimer(ec); });
  }
  void OnTimer(beast::error_code ec) {
    if (ec == asio::error::operation_aborted) return;  // moved, or the connection closed
    armed_ = false;
    if (closed_ || deadline_ == Clock::time_point::max()) return;
    // With the default timeouts, a timer armed for second 5 by the line deadline fires there even
    // if a request begun at second 1 moved the deadline to 11; six seconds are left, so it is
    // armed for 11.
    if (Clock::now() < deadline_) return Arm();
    switch (phase_) {
      case Phase::kLine:
      case Phase::kReading: {
        // The pending read ends with an error and answers 408.
        timedOut_ = true;
        beast::error_code ignored;
        socket_.cancel(ignored);
        break;
      }
      case Phase::kHandling:
        break;
      // Idle, writing or closing: there is no request to answer with a 408, so the connection just
      // ends.
      default:
        Close();
    }
  }

  // ---- reading
  void Await(Clock::duration wait) {
    if (server_.draining) return Close();
    phase_ = Phase::kIdle;
    method_.clear();
    path_.clear();
    timedOut_ = false;
    // The client may have sent its next request along with the last one. Those bytes are already
    // here, and waiting for more could wait for nothing.
    if (buffer_.size() > 0) return ScanLine();
    SetDeadline(wait);
    ReadMore();
  }

  void ReadMore() {
    socket_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->buffer_.commit(n);
      if (!ec) return self->ScanLine();
      // A timeout is answered only when part of a request line has come; if the client hung up or
      // the read failed, the connection closes without a reply.
      if (self->timedOut_ && self->phase_ == Phase::kLine) {
        self->NoteLine();
        return self->Fail(408, "request took too long");
      }
      self->Close();
    });
  }

  // flat_buffer keeps its bytes in one piece, so a single view covers them. The view holds only
  // until the buffer is next changed, which is why NoteLine copies into strings.
  std::string_view Buffered() const {
    auto d = buffer_.data();
    return {static_cast<const char*>(d.data()), d.size()};
  }

  // Method and path for the log, from the request line as far as it came.
  void NoteLine() {
    RequestLine line = ParseRequestLine(Buffered());
    method_ = line.method;
    path_ = line.path;
  }

  void ScanLine() {
    if (phase_ == Phase::kIdle) {
      started_ = Clock::now();
      phase_ = Phase::kLine;
      // The first request keeps the deadline set in Start, which counts from the opening of the
      // connection; a first byte must not extend it.
      if (!firstRequest_) SetDeadline(server_.config.lineTimeout);
    }
    std::string_view data = Buffered();
    // The line is only looked at, not consumed: the parser reads the same bytes again from
    // buffer_.
    if (data.find('\n') != std::string_view::npos) {
      NoteLine();
      return StartRequest();
    }
    if (data.size() >= server_.config.maxHeaderBytes) {
      NoteLine();
      return Fail(431, "header too large");
    }
    ReadMore();
  }

  void StartRequest() {
    phase_ = Phase::kReading;
    firstRequest_ = false;
    SetDeadline(server_.config.readTimeout);
    // A parser serves one message, so each request gets a fresh one.
    parser_.emplace();
    // The body's own limit is set once the path is known (uploads may be larger than forms).
    ConfigureParser(*parser_, server_.config.maxHeaderBytes,
                    std::max(server_.config.maxBodyBytes, server_.config.maxUploadBytes));
    http::async_read_header(socket_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return ReadFailed(ec);
    size_t limit = server_.service.IsUpload(View(parser_->get().target())) ? server_.config.maxUploadBytes
                                                                             : server_.config.maxBodyBytes;
    // Refuses by the declared length before any more of the body is read. A chunked body declares
    // none and is caught by the limit set on the parser below.
    if (auto length = parser_->content_length(); length && *length > limit) {
      if (!server_.service.IsGraph(View(parser_->get().target()))) return Fail(413, "body too large");
      keep_ = false;
      version_ = 11;
      head_ = false;
      return Write(GraphError(413, "body too large"));
    }
    parser_->body_limit(limit);
    if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
      // Static, because the asynchronous write still refers to it after this function has
      // returned.
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](beast::error_code ec, size_t) {
                          if (ec) return self->Close();
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->ReadFailed(ec);
      self->Dispatch();
    });
  }

  void ReadFailed(beast::error_code ec) {
    // Must come first: the read that OnTimer cancelled ends in operation_aborted, for which
    // ReadRefusal gives no answer.
    if (timedOut_) return Fail(408, "request took too long");
    if (auto refusal = ReadRefusal(ec)) return Fail(refusal->status, refusal->reason);
    Close();
  }

  void Fail(int status, std::string reason) {
    keep_ = false;
    version_ = 11;
    // Taken from the logged method, since a request that fails in its first line has no parsed
    // message to ask.
    head_ = method_ == "HEAD";
    Write(Refuse(status, std::move(reason)));
  }

  // ---- handling
  void Dispatch() {
    phase_ = Phase::kHandling;
    // Handling has no time limit here. The timer may still fire, but OnTimer returns when it sees
    // the cleared deadline.
    ClearDeadline();
    auto& req = parser_->get();
    keep_ = req.keep_alive();
    version_ = req.version();
    head_ = req.method() == http::verb::head;
    // These strings live in parser_ and remote_; parser_ is not replaced before the next
    // StartRequest, which comes after the reply has been written.
    Request view;
    view.method = View(req.method_string());
    view.target = View(req.target());
    view.contentType = View(req[http::field::content_type]);
    view.body = req.body();
    view.remote = remote_;
    view.authorization = View(req[http::field::authorization]);
    Work w = server_.service.Prepare(view);
    auto self = shared_from_this();
    // Answers from other threads come back to this connection's own thread.
    auto answer = [self](Reply r) { self->server_.Deliver(self->lane_, self, std::move(r)); };
    if (w.refresh) {
      // An extra read whose result is dropped; the answer itself takes its own way below. `q` must
      // be a copy, because the kBoard case moves w.board.
      asio::post(server_.workers, [self, q = w.board] { self->server_.service.ReadBoard(q); });
    }
    switch (w.kind) {
      case Work::Kind::kReply:
        return Write(std::move(w.reply));
      case Work::Kind::kPost:
        return server_.service.Post(std::move(w.post), answer);
      case Work::Kind::kBoard:
        return asio::post(server_.workers, [self, answer, q = std::move(w.board)] {
          answer(self->server_.service.ReadBoard(q));
        });
      case Work::Kind::kReady:
        return asio::post(server_.workers, [self, answer] { answer(self->server_.service.Ready()); });
      case Work::Kind::kGraph:
        return asio::post(server_.workers, [self, answer, call = std::move(w.graph)] {
          answer(self->server_.service.RunGraph(call));
        });
    }
  }

  // ---- writing
 public:
  void Write(Reply reply) {
    phase_ = Phase::kWriting;
    // After these statuses part of the request may still be unread, and its bytes would be taken
    // for the next request. A 400 that the service gives to a completely read request does not end
    // the connection by itself.
    bool keep = keep_ && !server_.draining && reply.status != 408 && reply.status != 413 && reply.status != 431 &&
                !(reply.status == 400 && !(parser_ && parser_->is_done()));
    body_ = std::move(reply.body);
    ResponseHead(reply, body_.size(), version_, keep, out_);
    // The write keeps referring to these until it completes: they live in the connection.
    buffers_ = {asio::buffer(out_), asio::buffer(body_)};
    size_t count = head_ ? 1 : 2;  // a reply to HEAD has the headers of the body, not the body
    SetDeadline(server_.config.readTimeout);
    asio::async_write(socket_, std::span(buffers_.data(), count),
                      [self = shared_from_this(), keep, status = reply.status, note = std::move(reply.note)](
                          beast::error_code ec, size_t) {
                        if (self->server_.config.logRequests) {
                          double ms = std::chrono::duration<double, std::milli>(Clock::now() - self->started_).count();
                          LogLine(self->method_, self->path_, status, ms, self->remote_, note);
                        }
                        if (ec) return self->Close();
                        if (!keep) return self->Linger();
                        self->Await(self->server_.config.idleTimeout);
                      });
  }

 private:
  // Closing with unread input makes the kernel reset the connection, which can destroy the
  // reply before the client reads it: stop sending, swallow what is still coming for a moment.
  void Linger() {
    phase_ = Phase::kClosing;
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return Close();
    // The wait for the client to finish ends after two seconds at most, when OnTimer closes the
    // connection.
    SetDeadline(std::min<Clock::duration>(server_.config.readTimeout, std::chrono::seconds(2)));
    Discard();
  }

  void Discard() {
    // Each round drops the last one's bytes, so the buffer does not grow; past 4 MiB in total the
    // connection is closed anyway.
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(16384), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->discarded_ += n;
      if (ec || self->discarded_ > (4u << 20)) return self->Close();
      self->Discard();
    });
  }

  // May be called more than once. Closing the socket and cancelling the timer end the pending
  // waits, whose handlers then let go of the session.
  void Close() {
    if (closed_) return;
    closed_ = true;
    phase_ = Phase::kClosing;
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    timer_.cancel();
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  size_t lane_;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point armedAt_;
  bool armed_ = false;
  bool timedOut_ = false;
  bool closed_ = false;
  bool firstRequest_ = true;
  beast::flat_buffer buffer_{64 * 1024};
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpServer::Impl& server_;
  AddressKey key_;
  std::string remote_;
  Phase phase_ = Phase::kIdle;
  Clock::time_point started_ = Clock::now();
  std::string method_, path_;
  bool keep_ = false, head_ = false;
  unsigned version_ = 11;
  std::string out_, body_;
  std::array<asio::const_buffer, 2> buffers_;
  size_t discarded_ = 0;
};

}  // namespace

// Only a push into an empty list asks for a wake-up; later ones ride along. If three replies
// arrive before DeliverPending runs, the first asks and all three are written in one pass.
void HttpServer::Impl::Deliver(size_t lane, std::shared_ptr<Session> session, Reply reply) {
  Mailbox& box = *mailboxes[lane];
  bool first;
  {
    std::lock_guard lock(box.mutex);
    first = box.replies.empty();
    box.replies.emplace_back(std::move(session), std::move(reply));
  }
  if (first) {
    BatchScope::AtEnd([this, lane] { asio::post(*contexts[lane], [this, lane] { DeliverPending(lane); }); });
  }
}

// Runs on the lane's own thread and writes outside the lock, so other threads can go on pushing.
// The list must be cleared afterwards: its pointers would keep sessions alive, and the next swap
// would put old entries back among the replies.
void HttpServer::Impl::DeliverPending(size_t lane) {
  Mailbox& box = *mailboxes[lane];
  {
    std::lock_guard lock(box.mutex);
    box.taken.swap(box.replies);
  }
  for (auto& [session, reply] : box.taken) session->Write(std::move(reply));
  box.taken.clear();
}

void HttpServer::Impl::Accept() {
  size_t lane = NextContext();
  // The new socket belongs to its lane's context, but this handler runs on the acceptor's, so
  // Accept and Admit stay on the control thread.
  acceptor.async_accept(*contexts[lane], [this, lane](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of file descriptors and the like: try again shortly instead of spinning.
      acceptRetry.expires_after(std::chrono::milliseconds(50));
      acceptRetry.async_wait([this](beast::error_code e) {
        if (!e && acceptor.is_open()) Accept();
      });
      return;
    }
    Admit(std::move(socket), lane);
    // Take what else is waiting at once: a flood is turned away in bulk, and the connections
    // queued behind it get their turn sooner.
    for (int i = 0; i < 256; ++i) {
      size_t next = NextContext();
      tcp::socket s(*contexts[next]);
      acceptor.accept(s, ec);
      if (ec) break;
      Admit(std::move(s), next);
    }
    // After at most 256 more connections, control returns to the context, so its other handlers
    // are not starved.
    Accept();
  });
}

void HttpServer::Impl::Admit(tcp::socket socket, size_t lane) {
  beast::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  if (ec) return;  // already gone
  AddressKey key = KeyOf(ep.address());
  std::string remote = ep.address().to_string();
  // From a successful Enter on, the place is held by the session, whose destructor gives it back.
  if (const char* why = Enter(key)) {
    socket.close(ec);
    NoteTurnedAway(remote, why);
    return;
  }
  std::make_shared<Session>(std::move(socket), lane, *this, key, std::move(remote))->Start();
}

void HttpServer::Impl::StartDrain() {
  // The exchange lets only the first call through, whether it comes from a signal or from Drain().
  if (draining.exchange(true)) return;
  service.SetDraining(true);
  beast::error_code ec;
  acceptor.close(ec);
  acceptRetry.cancel();
  // The strong pointers outlive the locked block on purpose: dropping the last one runs ~Session,
  // which takes the same mutex.
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(mutex);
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

// Threads are left only if Start was called and Wait was not; they use *impl_ and must end before
// it goes.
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
  impl_->RunThreads(1);
  impl_->control().run();
  impl_->JoinThreads();
}

void HttpServer::Start() {
  impl_->Begin();
  impl_->RunThreads(0);
}

void HttpServer::Wait() { impl_->JoinThreads(); }

// Posted, because StartDrain touches the acceptor and timers, which belong to the control thread.
void HttpServer::Drain() {
  asio::post(impl_->control(), [impl = impl_.get()] { impl->StartDrain(); });
}

}  // namespace velgrim::server
