#pragma once
// Where players' rows live. One interface, two backends: an embedded SQLite file and a shared
// PostgreSQL database. Every call is safe from several threads at once; values reach SQL only as
// bound parameters of prepared statements.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velgrim::server {

// A post that already passed validation; `secretHash` is the hex SHA-256 of the device secret.
struct PlayerPost {
  std::string idUser;
  std::string secretHash;
  std::string name;
  std::string avatar;
  std::string country;
  int64_t score = 0;
  int64_t win = 0;
  int64_t lose = 0;
  int64_t fail = 0;
  int64_t nowMs = 0;  // time of the post; ties on a board go to whoever got there first
};

enum class PostOutcome { kAccepted, kWrongSecret };

struct BoardRow {
  std::string name;
  std::string avatar;
  int64_t value = 0;
  bool operator==(const BoardRow&) const = default;
};

// The database could not be reached or answered with an error.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // Registers the device on its first post; later posts count only with the same secret.
  // Best score kept as the maximum, race results added, name, avatar and country replaced.
  virtual PostOutcome Post(const PlayerPost& post) = 0;

  // Best scores, best first.
  virtual std::vector<BoardRow> WorldBoard(int limit) = 0;
  virtual std::vector<BoardRow> CountryBoard(std::string_view country, int limit) = 0;
  // Online-race ranking: value = races won; more wins first, then fewer losses, then fewer
  // broken-off races, then whoever reached the standing first. Players without a race are left out.
  virtual std::vector<BoardRow> RaceBoard(int limit) = 0;

  // Cheap round trip for the readiness check.
  virtual bool Ping() = 0;

  virtual std::string Describe() const = 0;
};

// "sqlite:PATH" or "postgresql://..." / "postgres://...". `connections` bounds the connection
// pool (one per worker thread is enough). Throws StorageError with a one-line reason.
std::unique_ptr<Storage> OpenStorage(const std::string& url, int connections);

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, int connections);
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, int connections);

}  // namespace velgrim::server
