#pragma once
// velgrim-server's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velgrim::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 8080;
  std::string db;  // empty: a SQLite file in the user's data folder
  std::string missions;
  std::string challenges;
  std::string countries;
  std::string prefix = "/";
  std::string storeUrl;
  int64_t maxScore = 10'000'000;
  int threads = 0;  // 0: one per core this process may run on
  int writeConnections = 0;  // PostgreSQL writers; 0: as many as threads
  double addressPerSecond = 50;  // 0: off
  double devicePostsPerMinute = 30;
  double lineTimeoutSeconds = 5;
  double readTimeoutSeconds = 10;
  double idleTimeoutSeconds = 30;
  size_t maxBodyBytes = 8192;
  size_t maxConnections = 10000;
  size_t maxPerAddress = 256;
  double boardCacheSeconds = 1;
  int64_t tokenTtlSeconds = 30 * 24 * 3600;
  size_t maxUploadBytes = 2 << 20;
  std::optional<int64_t> day;
  bool quiet = false;
  bool help = false;
};

// Empty on success, else one line saying what is wrong.
std::string ParseOptions(const std::vector<std::string>& args, ServerOptions* out);
std::string HelpText();

// $XDG_DATA_HOME/velgrim/velgrim-server.db or ~/.local/share/velgrim/velgrim-server.db; makes
// the folder. Empty with `error` set when there is no usable folder.
std::string DefaultDatabasePath(std::string* error);

// Cores this process may run on (taskset and cgroups included).
int AvailableCores();

// Runs the server until SIGINT/SIGTERM has drained it; returns the exit status.
int RunServer(const ServerOptions& options);

}  // namespace velgrim::server
