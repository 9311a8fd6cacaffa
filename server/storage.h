#pragma once
// Where players' rows live. One interface, two backends: an embedded SQLite file and a shared
// PostgreSQL database. Every call is safe from several threads at once; values reach SQL only as
// bound parameters of prepared statements.
//
// Posts go to one writer per store, which commits them in groups: a transaction per batch, and a
// post's completion is called only once its batch has committed (or failed). Reads use their own
// connections and never wait for the writer.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/sql_session.h"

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

enum class PostOutcome { kAccepted, kWrongSecret, kFailed };

struct PostResult {
  PostOutcome outcome = PostOutcome::kFailed;
  std::string error;  // why, when kFailed: then the post changed nothing (or, for a connection
                      // lost during the commit, nobody can tell)
};

// Called once per post from the writer's thread; must not block.
using PostDone = std::function<void(const PostResult&)>;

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

struct StorageOptions {
  int readConnections = 4;   // boards and readiness checks
  // PostgreSQL: writer connections, each committing its own batches from the one queue.
  int writeConnections = 1;
  size_t maxBatch = 256;     // posts in one transaction at most
  // A batch is what arrived while the one before committed. The writer may also wait this long
  // after a batch's first post for more to join; under load that only adds latency (the
  // commits are what make batches large), so it waits for nothing by default.
  std::chrono::microseconds batchWait{0};
  std::chrono::milliseconds busyTimeout{5000};  // SQLite: another process holding the write lock
};

class Storage {
 public:
  virtual ~Storage() = default;

  // Registers the device on its first post; later posts count only with the same secret.
  // Best score kept as the maximum, race results added, name, avatar and country replaced.
  // A post that changes nothing writes nothing. Posts are applied in the order they arrive.
  virtual void Post(PlayerPost post, PostDone done) = 0;

  // Best scores, best first.
  virtual std::vector<BoardRow> WorldBoard(int limit) = 0;
  virtual std::vector<BoardRow> CountryBoard(std::string_view country, int limit) = 0;
  // Online-race ranking: value = races won; more wins first, then fewer losses, then fewer
  // broken-off races, then whoever reached the standing first. Players without a race are left out.
  virtual std::vector<BoardRow> RaceBoard(int limit) = 0;

  // The friends service's statements. `task` runs on a reading connection; throws StorageError.
  virtual void Read(const SqlTask& task) = 0;
  // `task` runs on the writer's thread inside a batch's transaction, under a savepoint of its
  // own: a task that throws changes nothing and fails alone (done gets kFailed). Otherwise `done`
  // gets kAccepted once the batch has committed. A task may run twice when a lost connection
  // makes the batch start over, so it must set its results afresh each time.
  virtual void Write(SqlTask task, PostDone done) = 0;

  // Cheap round trip for the readiness check.
  virtual bool Ping() = 0;

  virtual std::string Describe() const = 0;

  // Answers the posts still waiting for the writer and stops it; posts after this fail at once.
  // The owner calls it before whatever the completions refer to goes away.
  virtual void Stop() = 0;

  // Post and wait for the commit; throws StorageError when it failed.
  PostOutcome PostAndWait(PlayerPost post);
  // Write and wait for the commit; throws StorageError when the task or its batch failed.
  void WriteAndWait(SqlTask task);
};

// "sqlite:PATH" or "postgresql://..." / "postgres://...". Throws StorageError with a one-line reason.
std::unique_ptr<Storage> OpenStorage(const std::string& url, const StorageOptions& options = {});

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, const StorageOptions& options);
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, const StorageOptions& options);

}  // namespace velgrim::server
