#pragma once
// Shared helpers for the server tests: a small HTTP client, the server started in-process on a
// free loopback port, a throw-away PostgreSQL cluster, and child processes.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/http_server.h"
#include "server/service.h"
#include "server/storage.h"

namespace velgrim::server::test {

struct HttpResponse {
  int status = 0;  // 0: no response (connection failed or closed)
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
};

using Fields = std::vector<std::pair<std::string, std::string>>;

HttpResponse Http(uint16_t port, const std::string& method, const std::string& target, const std::string& body = {},
                  const Fields& headers = {});
// The same from another loopback address (127.0.0.2, ...), as a second client machine would.
HttpResponse HttpFrom(const std::string& source, uint16_t port, const std::string& method, const std::string& target);
std::string EncodeForm(const Fields& fields);
HttpResponse PostForm(uint16_t port, const std::string& path, const Fields& fields);

// Raw bytes in, everything the server sends back until it closes (or `wait` runs out).
std::string RawExchange(uint16_t port, const std::string& bytes, std::chrono::milliseconds wait);

// A connection that only connects, from `source`; -1 when the connect failed.
int IdleConnection(const std::string& source, uint16_t port);
// True once the server has closed the connection (within `wait`); false while it stays open.
bool ClosedByServer(int fd, std::chrono::milliseconds wait);

// A fresh temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string AssetPath(const std::string& name);  // assets/server/NAME in the source tree

ServiceConfig QuietServiceConfig();  // defaults with the rate limits off
HttpConfig QuietHttpConfig();        // loopback, free port, no request log

// The whole server on background threads of this process.
class ServerUnderTest {
 public:
  ServerUnderTest(const std::string& dbUrl, ServiceConfig sc = QuietServiceConfig(), HttpConfig hc = QuietHttpConfig());
  ~ServerUnderTest();
  uint16_t port() const { return http_->Port(); }
  Storage& storage() { return *storage_; }

 private:
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<HttpServer> http_;
};

enum class Backend { kSqlite, kPostgres };
std::string BackendName(const testing::TestParamInfo<Backend>& info);

// A fresh empty store of the test's kind in `url_`. PostgreSQL tests are skipped (with the reason)
// only when its server programs are missing; a cluster that does not start fails them.
class BackendTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  TempDir dir_;
  std::string url_;
};

// One PostgreSQL cluster per test program, started on first use and stopped at the end.
class PgCluster {
 public:
  // nullptr when the binaries are missing or the cluster does not start; `whyNot` says why.
  static PgCluster* Shared(std::string* whyNot);
  static bool BinariesPresent();
  std::string NewDatabase();  // a postgresql:// address of a new empty database
  bool Restart();             // drops every client connection, same port
  void Stop();
  ~PgCluster();

 private:
  PgCluster() = default;
  bool Start(std::string* whyNot);
  std::string bin_, dir_, options_;
  int port_ = 0;
  int databases_ = 0;
  bool running_ = false;
};

// A new empty database on the shared cluster in `url`; left empty (the test skipped, or failed
// when the cluster does not start) when there is none. The caller returns on empty.
void NewPostgresDatabase(std::string* url);

// Runs a program to the end; returns its exit status (-1 if it could not run).
int RunProgram(const std::vector<std::string>& argv, const std::string& logFile = "/dev/null");

class ChildProcess {
 public:
  // `maxFileBytes` > 0: files the program writes cannot grow past it (a full disk, as far as the
  // program can tell).
  explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                        long maxFileBytes = 0);
  ~ChildProcess();
  std::string ReadStdoutLine(std::chrono::milliseconds timeout);
  void Signal(int sig);
  // Exit status, or -1 on timeout (the process is then killed).
  int Wait(std::chrono::milliseconds timeout);
  std::string Stderr();  // everything written to stderr so far (after Wait: all of it)
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string errPath_;
  std::string pending_;
  bool exited_ = false;
  int status_ = -1;
};

uint16_t FreePort();

}  // namespace velgrim::server::test
