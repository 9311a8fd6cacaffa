/*
 * Gives the server tests real peers to work with: blocking HTTP and raw socket clients, a server
 * wired to a store, a throwaway PostgreSQL cluster and child processes with captured output. The
 * HTTP helpers meet in one exchange function and report a failed connection as an untouched result
 * instead of throwing. The cluster starts when a test first asks for it, is shared by the whole
 * process, and is stopped by a GoogleTest environment after the last test. Backend tests get
 * either an SQLite file in their own folder or a new database in that cluster.
 */
#include "tests/server/support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#include "server/form.h"
#include "server/geo.h"
#include "server/offers.h"
#include "server/share_icon.h"

namespace velgrim::server::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The time is split because tv_usec has to stay below one million: 1500 ms becomes 1 s and 500000
// us.
void SetTimeouts(tcp::socket& s, std::chrono::milliseconds t) {
  timeval tv{};
  tv.tv_sec = t.count() / 1000;
  tv.tv_usec = (t.count() % 1000) * 1000;
  setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(s.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

namespace {

// Sends one request on a connection of its own and returns the answer with lower-case header
// names. If no complete response header arrives, the result is returned as it was constructed.
HttpResponse Exchange(const std::string& source, uint16_t port, const std::string& method, const std::string& target,
                      const std::string& body, const Fields& headers) {
  HttpResponse out;
  asio::io_context ioc;
  tcp::socket socket(ioc);
  beast::error_code ec;
  socket.open(tcp::v4(), ec);
  // Binding before connect chooses the address the server sees as its peer. Port 0 leaves the
  // local port to the kernel.
  if (!ec && source != "127.0.0.1") socket.bind(tcp::endpoint(asio::ip::make_address(source), 0), ec);
  if (!ec) socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return out;
  SetTimeouts(socket, std::chrono::seconds(10));
  http::request<http::string_body> req(http::string_to_verb(method), target, 11);
  req.set(http::field::host, "127.0.0.1");
  for (const auto& [k, v] : headers) req.set(k, v);
  // The form type is only a default: the caller's headers are already set, so a content type given
  // there stays.
  if (method == "POST" && req[http::field::content_type].empty()) {
    req.set(http::field::content_type, "application/x-www-form-urlencoded");
  }
  req.body() = body;
  // Derives Content-Length from the body, so it has to come after the body is assigned.
  req.prepare_payload();
  req.keep_alive(false);
  http::write(socket, req, ec);
  // A server may refuse early and close; still try to read what it said.
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(16 << 20);
  // An answer to HEAD may announce a length but carries no body; without this the parser would
  // wait for bytes that never come.
  if (method == "HEAD") parser.skip(true);
  http::read(socket, buffer, parser, ec);
  // When the connection breaks after the header, the status and the part of the body that did
  // arrive are still reported.
  if (ec && !parser.is_header_done()) return out;
  auto& res = parser.get();
  out.status = res.result_int();
  out.body = res.body();
  for (const auto& f : res) {
    std::string name(f.name_string());
    // tolower is undefined for negative values, hence the cast to unsigned char first.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // When a header is repeated, the last value stays.
    out.headers[name] = std::string(f.value());
  }
  return out;
}

}  // namespace

HttpResponse Http(uint16_t port, const std::string& method, const std::string& target, const std::string& body,
                  const Fields& headers) {
  return Exchange("127.0.0.1", port, method, target, body, headers);
}

HttpResponse HttpFrom(const std::string& source, uint16_t port, const std::string& method, const std::string& target) {
  return Exchange(source, port, method, target, {}, {});
}

// Connects from the given source address and sends nothing. The caller owns the returned
// descriptor and must close it; -1 means that no connection was made.
int IdleConnection(const std::string& source, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// False means that nothing happened within the wait, or that data is there to read.
bool ClosedByServer(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char c;
  // A closed connection also polls as readable, so one byte is peeked at: 0 is an orderly close,
  // -1 a reset, 1 real data. Peeking leaves that byte for a later read.
  return recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
}

// Names and values are encoded one by one before being joined, so the separators themselves stay
// plain: a=1 and b=2 give "a=1&b=2".
std::string EncodeForm(const Fields& fields) {
  std::string s;
  for (const auto& [k, v] : fields) {
    if (!s.empty()) s += '&';
    s += UrlEncode(k) + "=" + UrlEncode(v);
  }
  return s;
}

HttpResponse PostForm(uint16_t port, const std::string& path, const Fields& fields) {
  return Http(port, "POST", path, EncodeForm(fields));
}

// Sends the bytes exactly as given, so a test can send what an HTTP library would refuse to build.
// Whatever arrived before the close or error is returned.
std::string RawExchange(uint16_t port, const std::string& bytes, std::chrono::milliseconds wait) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  beast::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return {};
  SetTimeouts(socket, wait);
  asio::write(socket, asio::buffer(bytes), ec);
  std::string got;
  char buf[4096];
  for (;;) {
    size_t n = socket.read_some(asio::buffer(buf), ec);
    got.append(buf, n);
    if (ec) break;
  }
  return got;
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/velgrim-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string AssetPath(const std::string& name) { return std::string(VELGRIM_SOURCE_DIR) + "/assets/server/" + name; }

ServiceConfig QuietServiceConfig() {
  ServiceConfig c;
  c.addressPerSecond = 0;
  c.devicePerSecond = 0;
  return c;
}

HttpConfig QuietHttpConfig() {
  HttpConfig c;
  c.host = "127.0.0.1";
  c.port = 0;
  c.logRequests = false;
  c.drainTimeout = std::chrono::seconds(5);
  return c;
}

// Built from the bottom up: the service is handed the store, and the HTTP server is handed the
// service.
ServerUnderTest::ServerUnderTest(const std::string& dbUrl, ServiceConfig sc, HttpConfig hc) {
  StorageOptions so;
  so.readConnections = hc.workerThreads;
  so.writeConnections = 2;  // as on a two-core server
  storage_ = OpenStorage(dbUrl, so);
  service_ = std::make_unique<Service>(std::move(sc), *storage_, LoadMissions(AssetPath("missions.json")),
                                       LoadChallenges(AssetPath("challenges.json")),
                                       CountryTable::Load(AssetPath("countries.json")), ShareIconPng());
  http_ = std::make_unique<HttpServer>(hc, *service_);
  http_->Start();
}

// The HTTP side ends first, so the store is still there for requests that are finishing.
ServerUnderTest::~ServerUnderTest() {
  http_->Drain();
  http_->Wait();
  storage_->Stop();
}

std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "Sqlite" : "Postgres";
}

// Hands the URL back through a pointer because GTEST_SKIP and FAIL return from the enclosing
// function, which must therefore be void.
void NewPostgresDatabase(std::string* url) {
  std::string why;
  PgCluster* pg = PgCluster::Shared(&why);
  if (pg) {
    *url = pg->NewDatabase();
    return;
  }
  // A machine without PostgreSQL skips the test; one that has it but cannot start a cluster fails
  // it.
  if (!PgCluster::BinariesPresent()) GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
  FAIL() << why;
}

// A skip or fatal failure raised in the helper is recorded for the current test, and GoogleTest
// then leaves out the test body.
void BackendTest::SetUp() {
  if (GetParam() == Backend::kPostgres) {
    NewPostgresDatabase(&url_);
  } else {
    url_ = "sqlite:" + dir_.path() + "/scores.db";
  }
}

// ---------------------------------------------------------------------------------------------

int RunProgram(const std::vector<std::string>& argv, const std::string& logFile) {
  // Waits for the program and returns its exit code, 127 if it could not be executed, or -1 if
  // forking or waiting failed or a signal ended it.
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit leaves out the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The port is free again once the acceptor closes on return, so another process can take it before
// the caller does. PgCluster::Start therefore tries again with a new one.
uint16_t FreePort() {
  asio::io_context ioc;
  tcp::acceptor a(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

namespace {

// Searched in this order; the first folder with the needed programs wins.
const char* kPgBinDirs[] = {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin", "/usr/lib/postgresql/14/bin"};

// initdb refuses to run as root; CI runs as root, so the cluster belongs to the postgres user.
std::vector<std::string> AsClusterOwner(std::vector<std::string> argv) {
  if (geteuid() != 0) return argv;
  std::vector<std::string> wrapped = {"runuser", "-u", "postgres", "--"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

// Shared(nullptr) only looks, so a run that used no PostgreSQL does not start a cluster just to
// stop it.
struct PgEnvironment : ::testing::Environment {
  void TearDown() override {
    if (auto* c = PgCluster::Shared(nullptr)) c->Stop();
  }
};

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object.
[[maybe_unused]] const auto* kPgEnvironment = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

// Remembers a failed start too: later tests get the stored reason at once instead of going through
// initdb again.
bool sharedTried = false;
std::unique_ptr<PgCluster> shared;
std::string sharedWhyNot;

}  // namespace

// Looks for initdb alone, while Start also needs pg_ctl, so a folder with only initdb leads to a
// failure and not a skip.
bool PgCluster::BinariesPresent() {
  for (const char* d : kPgBinDirs) {
    if (access((std::string(d) + "/initdb").c_str(), X_OK) == 0) return true;
  }
  return false;
}

PgCluster* PgCluster::Shared(std::string* whyNot) {
  if (!whyNot) return shared.get();  // only look, never start
  if (!sharedTried) {
    sharedTried = true;
    std::unique_ptr<PgCluster> c(new PgCluster());
    // A cluster that failed to start is destroyed here, but Stop does nothing unless it was
    // running, so the logs named in the reason stay on disk.
    if (c->Start(&sharedWhyNot)) shared = std::move(c);
  }
  *whyNot = sharedWhyNot;
  return shared.get();
}

bool PgCluster::Start(std::string* whyNot) {
  for (const char* d : kPgBinDirs) {
    if (access((std::string(d) + "/initdb").c_str(), X_OK) == 0 && access((std::string(d) + "/pg_ctl").c_str(), X_OK) == 0) {
      bin_ = d;
      break;
    }
  }
  if (bin_.empty()) {
    *whyNot = "PostgreSQL server binaries (initdb, pg_ctl) not found under /usr/lib/postgresql/*/bin";
    return false;
  }
  if (geteuid() == 0 && !getpwnam("postgres")) {
    *whyNot = "running as root but there is no postgres system user to own the cluster";
    return false;
  }
  char tmpl[] = "/tmp/velgrim-pg-XXXXXX";
  if (!mkdtemp(tmpl)) {
    *whyNot = "cannot make a temporary folder";
    return false;
  }
  dir_ = tmpl;
  // mkdtemp makes the folder accessible to its owner only, and initdb will run as postgres, so
  // ownership has to change first.
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("postgres");
    if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      *whyNot = "cannot hand the temporary folder to the postgres user";
      return false;
    }
  }
  std::string log = dir_ + "/setup.log";
  // With "trust" no password is asked for, which is why the URLs from NewDatabase carry none.
  if (RunProgram(AsClusterOwner({bin_ + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "postgres", "-E", "UTF8",
                                 "--locale=C", "--no-sync"}),
                 log) != 0) {
    *whyNot = "initdb failed (see " + log + ")";
    return false;
  }
  for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
    port_ = FreePort();
    // The Unix socket goes into the cluster's own folder, not the system-wide one. Turning off the
    // sync settings gives up crash durability for speed, which is fine for data that is thrown
    // away.
    std::string opts = "-p " + std::to_string(port_) + " -k " + dir_ +
                       " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                       " -c full_page_writes=off -c max_connections=200";
    // Kept for Restart, which must come back on the same port for URLs already handed out to stay
    // valid.
    options_ = opts;
    running_ = RunProgram(AsClusterOwner({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-o", opts, "-l",
                                          dir_ + "/server.log", "-w", "-t", "30", "start"}),
                          log) == 0;
  }
  if (!running_) *whyNot = "pg_ctl start failed (see " + log + " and " + dir_ + "/server.log)";
  return running_;
}

// The counter keeps names apart within the cluster: vgtest1, vgtest2 and so on. createdb connects
// over TCP as the postgres role, so it needs no change of system user.
std::string PgCluster::NewDatabase() {
  std::string name = "vgtest" + std::to_string(++databases_);
  std::string host = "127.0.0.1", port = std::to_string(port_);
  if (RunProgram({bin_ + "/createdb", "-h", host, "-p", port, "-U", "postgres", name}, dir_ + "/setup.log") != 0) {
    throw std::runtime_error("createdb failed");
  }
  return "postgresql://postgres@127.0.0.1:" + port + "/" + name;
}

// Fast mode disconnects the clients and shuts down cleanly, so the databases are kept while open
// connections break.
bool PgCluster::Restart() {
  return RunProgram(AsClusterOwner({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-o", options_, "-l", dir_ + "/server.log",
                                    "-m", "fast", "-w", "-t", "30", "restart"}),
                    dir_ + "/setup.log") == 0;
}

// Clearing running_ first makes a second call, such as the one from the destructor, do nothing.
// Immediate mode skips the clean shutdown, since the data is deleted next.
void PgCluster::Stop() {
  if (!running_) return;
  running_ = false;
  RunProgram(AsClusterOwner({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"}),
             dir_ + "/setup.log");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

PgCluster::~PgCluster() { Stop(); }

// ---------------------------------------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           long maxFileBytes) {
  // Standard output goes through a pipe to be read line by line; standard error goes to a file, so
  // a talkative child cannot block on a full pipe there.
  int pipefd[2];
  if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
  char tmpl[] = "/tmp/velgrim-child-XXXXXX";
  int errFd = mkstemp(tmpl);
  if (errFd < 0) throw std::runtime_error("mkstemp failed");
  errPath_ = tmpl;
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(pipefd[1], 1);
    dup2(errFd, 2);
    close(pipefd[0]);
    close(pipefd[1]);
    close(errFd);
    // putenv keeps the pointer and makes no copy; the strings in env live until execv replaces the
    // process.
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    if (maxFileBytes > 0) {
      // Writes past the limit then fail with EFBIG instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      // The limit and the ignored signal both carry over execv into the program.
      rlimit limit{static_cast<rlim_t>(maxFileBytes), static_cast<rlim_t>(maxFileBytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Unlike RunProgram, this does not search PATH, so the first argument must be a path to the
    // program.
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held the write end open, reading would never see end of file after the child
  // exits.
  close(pipefd[1]);
  close(errFd);
  out_ = pipefd[0];
}

// Kills a child that was not waited for and reaps it, so that no zombie is left behind.
ChildProcess::~ChildProcess() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (!errPath_.empty()) unlink(errPath_.c_str());
}

// Returns a line without its newline and keeps the rest: after "ready\nport" it gives "ready", and
// "port" waits in pending_. An empty string can mean timeout, end of file, an error or an empty
// line.
std::string ChildProcess::ReadStdoutLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    // Each poll gets only the time left, so output trickling in without a newline cannot stretch
    // the timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
    char buf[512];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return {};
    pending_.append(buf, static_cast<size_t>(n));
  }
}

void ChildProcess::Signal(int sig) {
  // Once reaped, the process id may belong to another process, so it is not signalled any more.
  if (!exited_) kill(pid_, sig);
}

// Returns the exit code, or 128 plus the signal number, so SIGKILL gives 137. A child still
// running at the deadline is killed and reported as -1. Later calls repeat the stored result, as a
// child can be reaped only once.
int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (exited_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exited_ = true;
      status_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Reads the file afresh, so a call while the child runs gives what it has written so far.
std::string ChildProcess::Stderr() {
  std::ifstream in(errPath_);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace velgrim::server::test
