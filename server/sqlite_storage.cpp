#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/friends_schema.h"
#include "server/group_commit.h"
#include "server/sha256.h"
#include "server/sqlite_log_vfs.h"
#include "server/storage.h"
#include "server/storage_pool.h"

namespace velgrim::server {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS vg_players (
  id_user     TEXT PRIMARY KEY,
  secret_hash TEXT NOT NULL,
  name        TEXT NOT NULL,
  avatar      TEXT NOT NULL,
  country     TEXT NOT NULL,
  score       INTEGER NOT NULL,
  score_at    INTEGER NOT NULL,
  win         INTEGER NOT NULL,
  lose        INTEGER NOT NULL,
  fail        INTEGER NOT NULL,
  race_at     INTEGER NOT NULL,
  created_at  INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS vg_players_by_score ON vg_players(score DESC, score_at, id_user);
CREATE INDEX IF NOT EXISTS vg_players_by_country ON vg_players(country, score DESC, score_at, id_user);
CREATE INDEX IF NOT EXISTS vg_players_by_race ON vg_players(win DESC, lose, fail, race_at, id_user)
  WHERE win + lose + fail > 0;
)sql";

// A post reads the row first and writes only what changed: many posts repeat a known best
// score, and an UPDATE rewrites every index whose columns it sets.
constexpr const char* kFind =
    "SELECT secret_hash, name, avatar, country, score FROM vg_players WHERE id_user = ?1";
// A device that logged in to the friends service before its first score post has its secret there.
constexpr const char* kAccountSecret = "SELECT secret_hash FROM vg_accounts WHERE id_user = ?1";
constexpr const char* kInsert = R"sql(
INSERT INTO vg_players (id_user, secret_hash, name, avatar, country, score, score_at,
                        win, lose, fail, race_at, created_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?10, ?7, ?8, ?9, ?10, ?10)
)sql";
constexpr const char* kSetScore =
    "UPDATE vg_players SET score = ?2, score_at = ?3 WHERE id_user = ?1 AND score < ?2";
constexpr const char* kAddRaces =
    "UPDATE vg_players SET win = win + ?2, lose = lose + ?3, fail = fail + ?4, race_at = ?5 WHERE id_user = ?1";
constexpr const char* kSetProfile = "UPDATE vg_players SET name = ?2, avatar = ?3, country = ?4 WHERE id_user = ?1";

constexpr const char* kWorld =
    "SELECT name, avatar, score FROM vg_players ORDER BY score DESC, score_at, id_user LIMIT ?1";
constexpr const char* kCountry =
    "SELECT name, avatar, score FROM vg_players WHERE country = ?1 "
    "ORDER BY score DESC, score_at, id_user LIMIT ?2";
constexpr const char* kRace =
    "SELECT name, avatar, win FROM vg_players WHERE win + lose + fail > 0 "
    "ORDER BY win DESC, lose, fail, race_at, id_user LIMIT ?1";

// New databases get small pages. A post rewrites about five pages (its row, and its old and new
// place in each board index), and every page written goes through the log and to disk: the page
// size sets the disk traffic of a post. (An existing file keeps the page size it has.)
constexpr int kNewPageBytes = 1024;
// The checkpointer copies the log into the database once it holds this much (or an eighth of
// the reset bound below, when that is set smaller).
constexpr int64_t kCheckpointBytes = 4 << 20;

struct Statement {
  sqlite3_stmt* s = nullptr;
};

// Resets the statement on every way out so the next user starts clean.
struct Use {
  sqlite3_stmt* s;
  ~Use() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw StorageError("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void Exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string m = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    throw StorageError("sqlite: " + m);
  }
}

struct Connection {
  sqlite3* db = nullptr;
  std::vector<Statement*> statements;
  // The friends service's statements, by their SQL text's address.
  std::unordered_map<const char*, std::unique_ptr<Statement>> cache;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    // Statements must go before the connection they belong to.
    for (Statement* st : statements) sqlite3_finalize(st->s);
    sqlite3_close(db);
  }

  void Prepare(const char* sql, Statement& st) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st.s, nullptr) != SQLITE_OK) Fail(db, "prepare");
    statements.push_back(&st);
  }
};

struct Writer : Connection {
  Statement find, accountSecret, insert, setScore, addRaces, setProfile, begin, commit, rollback;
};

struct Reader : Connection {
  Statement world, country, race, ping;
};

std::vector<BoardRow> ReadRows(sqlite3* db, sqlite3_stmt* s) {
  std::vector<BoardRow> rows;
  for (;;) {
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail(db, "read board");
    BoardRow r;
    r.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    r.avatar = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    r.value = sqlite3_column_int64(s, 2);
    rows.push_back(std::move(r));
  }
  return rows;
}

void BindText(sqlite3_stmt* s, int i, std::string_view v) {
  sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// The scores file holds every device's secret hash: nobody but the server's user reads it.
// SQLite gives its log files the mode of the database file.
void CreatePrivately(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

class SqliteSession final : public SqlSession {
 public:
  explicit SqliteSession(Connection& c) : c_(c) {}

  std::vector<SqlRow> Run(const char* sql, std::initializer_list<SqlValue> params) override {
    auto& slot = c_.cache[sql];
    if (!slot) {
      auto st = std::make_unique<Statement>();
      c_.Prepare(sql, *st);
      slot = std::move(st);
    }
    sqlite3_stmt* s = slot->s;
    Use use{s};
    int i = 1;
    for (const SqlValue& v : params) {
      switch (v.kind) {
        case SqlValue::Kind::kNull:
          sqlite3_bind_null(s, i);
          break;
        case SqlValue::Kind::kInt:
          sqlite3_bind_int64(s, i, v.i);
          break;
        case SqlValue::Kind::kText:
          BindText(s, i, v.s);
          break;
        case SqlValue::Kind::kBlob:
          sqlite3_bind_blob64(s, i, v.s.data(), v.s.size(), SQLITE_TRANSIENT);
          break;
      }
      ++i;
    }
    std::vector<SqlRow> rows;
    for (;;) {
      int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) Fail(c_.db, "friends");
      int n = sqlite3_column_count(s);
      SqlRow row(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) {
        int type = sqlite3_column_type(s, k);
        if (type == SQLITE_NULL) continue;
        const void* p = type == SQLITE_BLOB ? sqlite3_column_blob(s, k) : sqlite3_column_text(s, k);
        row[static_cast<size_t>(k)].emplace(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, k)));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  int64_t Changes() override { return sqlite3_changes64(c_.db); }

 private:
  Connection& c_;
};

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(const std::string& path, const StorageOptions& options)
      : path_(path), busyTimeout_(options.busyTimeout) {
    CreatePrivately(path_);
    writer_ = std::make_unique<Writer>();
    OpenWriter(*writer_);
    for (int i = 0; i < std::max(1, options.readConnections); ++i) {
      auto r = std::make_unique<Reader>();
      OpenReader(*r);
      readers_.Add(std::move(r));
    }
    for (auto& c : checkpointConns_) {
      c = std::make_unique<Connection>();
      Open(*c);
    }
    int64_t pageSize = std::max(512, QueryInt(writer_->db, "PRAGMA page_size"));
    int64_t resetBytes = std::max<int64_t>(options.logResetBytes, 64 * pageSize);
    resetFrames_ = static_cast<int>(resetBytes / pageSize);
    limitFrames_ = 2 * resetFrames_;
    checkpointFrames_ = static_cast<int>(std::min(kCheckpointBytes, resetBytes / 8) / pageSize);
    // Frames in the log after each commit.
    sqlite3_wal_hook(
        writer_->db,
        [](void* self, sqlite3*, const char*, int frames) {
          static_cast<SqliteStorage*>(self)->logFrames_.store(frames, std::memory_order_relaxed);
          return SQLITE_OK;
        },
        this);
    checkpointers_[0] = std::thread([this] { CheckpointLoop(*checkpointConns_[0], true); });
    checkpointers_[1] = std::thread([this] { CheckpointLoop(*checkpointConns_[1], false); });
    commits_ = std::make_unique<GroupCommit>(options, [this](std::vector<GroupCommit::Pending>& b) { Apply(b); });
  }

  ~SqliteStorage() override {
    commits_->Stop();
    {
      std::lock_guard lock(checkpointMutex_);
      stopping_ = true;
    }
    checkpointWake_.notify_all();
    for (std::thread& t : checkpointers_) t.join();
    sqlite3_wal_checkpoint_v2(checkpointConns_[0]->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }

  void Post(PlayerPost post, PostDone done) override { commits_->Submit(std::move(post), std::move(done)); }

  std::vector<BoardRow> WorldBoard(int limit) override {
    auto c = readers_.Acquire();
    Use use{c->world.s};
    sqlite3_bind_int(c->world.s, 1, limit);
    return ReadRows(c->db, c->world.s);
  }

  std::vector<BoardRow> CountryBoard(std::string_view country, int limit) override {
    auto c = readers_.Acquire();
    Use use{c->country.s};
    BindText(c->country.s, 1, country);
    sqlite3_bind_int(c->country.s, 2, limit);
    return ReadRows(c->db, c->country.s);
  }

  std::vector<BoardRow> RaceBoard(int limit) override {
    auto c = readers_.Acquire();
    Use use{c->race.s};
    sqlite3_bind_int(c->race.s, 1, limit);
    return ReadRows(c->db, c->race.s);
  }

  void Read(const SqlTask& task) override {
    auto c = readers_.Acquire();
    // One snapshot for all the statements of the task.
    Exec(c->db, "BEGIN");
    try {
      SqliteSession session(*c);
      task(session);
      Exec(c->db, "COMMIT");
    } catch (...) {
      sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  void Write(SqlTask task, PostDone done) override { commits_->SubmitTask(std::move(task), std::move(done)); }

  bool Ping() override {
    auto c = readers_.Acquire();
    Use use{c->ping.s};
    return sqlite3_step(c->ping.s) == SQLITE_ROW;
  }

  std::string Describe() const override { return "sqlite:" + path_; }
  void Stop() override { commits_->Stop(); }

 private:
  struct Stored {
    std::string secretHash, name, avatar, country;
    int64_t score = 0;
  };

  struct Value {
    bool text;
    std::string_view s;
    int64_t i;
  };
  static Value Text(std::string_view v) { return {true, v, 0}; }
  static Value Int(int64_t v) { return {false, {}, v}; }

  static void Step(Writer& c, sqlite3_stmt* s, std::initializer_list<Value> values) {
    Use use{s};
    int i = 1;
    for (const Value& v : values) {
      if (v.text) {
        BindText(s, i++, v.s);
      } else {
        sqlite3_bind_int64(s, i++, v.i);
      }
    }
    if (sqlite3_step(s) != SQLITE_DONE) Fail(c.db, "write");
  }

  static bool Find(Writer& c, std::string_view id, Stored* row) {
    sqlite3_stmt* s = c.find.s;
    Use use{s};
    BindText(s, 1, id);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) Fail(c.db, "read player");
    auto col = [&](int k, std::string& out) {
      out.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, k)),
                 static_cast<size_t>(sqlite3_column_bytes(s, k)));
    };
    col(0, row->secretHash);
    col(1, row->name);
    col(2, row->avatar);
    col(3, row->country);
    row->score = sqlite3_column_int64(s, 4);
    return true;
  }

  static bool AccountAllows(Writer& c, const PlayerPost& p) {
    sqlite3_stmt* s = c.accountSecret.s;
    Use use{s};
    BindText(s, 1, p.idUser);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) Fail(c.db, "read account");
    std::string_view hash(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                          static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    return SameHash(hash, p.secretHash);
  }

  // One post inside the batch's transaction. Earlier posts of the same batch are visible to it,
  // so several posts of one device in one batch add up as if they came one by one.
  PostOutcome ApplyOne(Writer& c, const PlayerPost& p) {
    if (!Find(c, p.idUser, &row_)) {
      if (!AccountAllows(c, p)) return PostOutcome::kWrongSecret;
      Step(c, c.insert.s,
           {Text(p.idUser), Text(p.secretHash), Text(p.name), Text(p.avatar), Text(p.country), Int(p.score),
            Int(p.win), Int(p.lose), Int(p.fail), Int(p.nowMs)});
      return PostOutcome::kAccepted;
    }
    if (!SameHash(row_.secretHash, p.secretHash)) return PostOutcome::kWrongSecret;
    if (p.score > row_.score) Step(c, c.setScore.s, {Text(p.idUser), Int(p.score), Int(p.nowMs)});
    if (p.win + p.lose + p.fail > 0) {
      Step(c, c.addRaces.s, {Text(p.idUser), Int(p.win), Int(p.lose), Int(p.fail), Int(p.nowMs)});
    }
    if (p.name != row_.name || p.avatar != row_.avatar || p.country != row_.country) {
      Step(c, c.setProfile.s, {Text(p.idUser), Text(p.name), Text(p.avatar), Text(p.country)});
    }
    return PostOutcome::kAccepted;
  }

  // A friends-service write under a savepoint: when it fails, it is undone alone and the rest of
  // the batch still commits.
  static void RunTask(Writer& c, GroupCommit::Pending& p) {
    Exec(c.db, "SAVEPOINT vg_task");
    try {
      SqliteSession session(c);
      p.task(session);
      Exec(c.db, "RELEASE vg_task");
      p.outcome = PostOutcome::kAccepted;
    } catch (const std::exception& e) {
      Exec(c.db, "ROLLBACK TO vg_task");
      Exec(c.db, "RELEASE vg_task");
      p.outcome = PostOutcome::kFailed;
      p.error = e.what();
    }
  }

  // The writer's thread.
  void Apply(std::vector<GroupCommit::Pending>& batch) {
    Writer& c = *writer_;
    // Between two batches the writer copies what the checkpointer left of a long log, so that
    // its next transaction can start the log over; also when the checkpointer got too little
    // idle time to keep up: then the posts wait for the copy, and the log stays bounded. A reader
    // still on an older snapshot can keep the copy short of the end; the checkpointer then asks
    // again later.
    bool finishing = finishLog_.load(std::memory_order_acquire) || logFrames_.load(std::memory_order_relaxed) > limitFrames_;
    if (finishing) CopyWaiting(c.db);
    {
      // BEGIN IMMEDIATE keeps other processes on the same file out until the commit.
      Use use{c.begin.s};
      if (sqlite3_step(c.begin.s) != SQLITE_DONE) Fail(c.db, "begin");
    }
    try {
      for (auto& p : batch) {
        if (p.task) {
          RunTask(c, p);
        } else {
          p.outcome = ApplyOne(c, p.post);
        }
      }
      Use use{c.commit.s};
      if (sqlite3_step(c.commit.s) != SQLITE_DONE) Fail(c.db, "commit");
      // This commit started the log over, unless a reader kept the copy short: the checkpointers
      // look again only now.
      if (finishing) finishLog_.store(false, std::memory_order_release);
    } catch (...) {
      if (!sqlite3_get_autocommit(c.db)) {
        Use use{c.rollback.s};
        sqlite3_step(c.rollback.s);
      }
      throw;
    }
  }

  static int QueryInt(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    int v = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      v = sqlite3_column_int(s, 0);
    }
    sqlite3_finalize(s);
    return v;
  }

  void Open(Connection& c) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &c.db, flags, CombinedLogVfs()) != SQLITE_OK) Fail(c.db, "open " + path_);
    sqlite3_extended_result_codes(c.db, 1);
    sqlite3_busy_timeout(c.db, static_cast<int>(busyTimeout_.count()));
    // NORMAL: a commit is in the log before it returns, so a crash of the process never loses
    // it and never corrupts the file; only a power cut may lose the last commits.
    Exec(c.db, "PRAGMA synchronous=NORMAL");
    // Checkpoints are the checkpointer's job alone.
    Exec(c.db, "PRAGMA wal_autocheckpoint=0");
    Exec(c.db, "PRAGMA mmap_size=268435456");
  }

  void OpenWriter(Writer& c) {
    Open(c);
    Exec(c.db, ("PRAGMA page_size=" + std::to_string(kNewPageBytes)).c_str());  // only a new file takes it
    // WAL lets boards be read while posts are written.
    Exec(c.db, "PRAGMA journal_mode=WAL");
    Exec(c.db, "BEGIN IMMEDIATE");
    try {
      Exec(c.db, kSchema);
      Exec(c.db, FriendsSchema(kSqliteDialect).c_str());
      Exec(c.db, "COMMIT");
    } catch (...) {
      sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    // Pages of the database file come from the memory map; the cache only has to hold what a
    // batch changes. A large one costs more at every commit than it saves.
    Exec(c.db, "PRAGMA cache_size=-4096");
    c.Prepare(kFind, c.find);
    c.Prepare(kAccountSecret, c.accountSecret);
    c.Prepare(kInsert, c.insert);
    c.Prepare(kSetScore, c.setScore);
    c.Prepare(kAddRaces, c.addRaces);
    c.Prepare(kSetProfile, c.setProfile);
    c.Prepare("BEGIN IMMEDIATE", c.begin);
    c.Prepare("COMMIT", c.commit);
    c.Prepare("ROLLBACK", c.rollback);
  }

  void OpenReader(Reader& c) {
    Open(c);
    c.Prepare(kWorld, c.world);
    c.Prepare(kCountry, c.country);
    c.Prepare(kRace, c.race);
    c.Prepare("SELECT count(*) FROM (SELECT 1 FROM vg_players LIMIT 1)", c.ping);
  }

  // A passive checkpoint copies the log into the database file beside the writer (two fsyncs,
  // never inside the writer's transaction). The background checkpointer does that on idle time
  // whenever the log holds a few megabytes. Once the log is long, the closing one (at normal
  // priority, so that the stretch it leaves is short) flushes the database file, brings the copy
  // close to the end and asks the writer to copy the rest between two batches, after which the
  // writer's next transaction starts the log over.
  void CheckpointLoop(Connection& conn, bool background) {
    if (background) RunInIdleTime();
    std::unique_lock lock(checkpointMutex_);
    while (!stopping_) {
      checkpointWake_.wait_for(lock, std::chrono::milliseconds(5));
      if (stopping_) break;
      if (finishLog_.load(std::memory_order_acquire)) continue;
      if (logFrames_.load(std::memory_order_relaxed) < (background ? checkpointFrames_ : resetFrames_)) continue;
      lock.unlock();
      if (background) {
        sqlite3_wal_checkpoint_v2(conn.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      } else {
        // Passive rounds leave the pages they copy unflushed in the database file; only a round
        // that reaches the log's end flushes them, and after a whole log's worth that takes tens
        // of milliseconds. Flushed here, the writer's round flushes only the pages copied since.
        CopyWaiting(conn.db);
        SyncDatabaseFile(conn);
        CopyWaiting(conn.db);
        finishLog_.store(true, std::memory_order_release);
      }
      lock.lock();
    }
  }

  // A passive checkpoint, after the one under way on another connection if there is one. The
  // wait frees the core that one needs when it runs on idle time.
  static void CopyWaiting(sqlite3* db) {
    for (int tries = 0; tries < 1000; ++tries) {
      if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_BUSY) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Copying pages can wait for idle time: run alongside the request threads and the writer on
  // the same cores, it would take them turns of several milliseconds.
  static void RunInIdleTime() {
    sched_param none{};
    if (sched_setscheduler(0, SCHED_IDLE, &none) != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  }

  static void SyncDatabaseFile(Connection& conn) {
    sqlite3_file* file = nullptr;
    sqlite3_file_control(conn.db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    // A failure shows again in the checkpoint's own flush, which reports it.
    if (file && file->pMethods) file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
  }

  std::string path_;
  std::chrono::milliseconds busyTimeout_;
  std::unique_ptr<Writer> writer_;
  Stored row_;  // the writer's scratch row
  ConnectionPool<Reader> readers_;
  std::unique_ptr<Connection> checkpointConns_[2];  // the background and the closing checkpointer
  int checkpointFrames_ = 0;
  int resetFrames_ = 0;
  int limitFrames_ = 0;
  std::atomic<int> logFrames_{0};       // in the log after the latest commit
  std::atomic<bool> finishLog_{false};  // the writer is to copy the last stretch
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool stopping_ = false;
  std::thread checkpointers_[2];
  std::unique_ptr<GroupCommit> commits_;
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, const StorageOptions& options) {
  return std::make_unique<SqliteStorage>(path, options);
}

}  // namespace velgrim::server
