#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <initializer_list>
#include <mutex>
#include <string>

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

// A post reads the row first and writes only what changed: most posts repeat a known best
// score, and an UPDATE rewrites every index whose columns it sets. The secret hash never
// changes once written, so checking it outside the write transaction is safe.
constexpr const char* kFind =
    "SELECT secret_hash, name, avatar, country, score FROM vg_players WHERE id_user = ?1";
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

struct Statement {
  sqlite3_stmt* s = nullptr;
  ~Statement() { sqlite3_finalize(s); }
};

// Resets the statement on every way out so the next user starts clean.
struct Use {
  sqlite3_stmt* s;
  ~Use() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

struct SqliteConn {
  sqlite3* db = nullptr;
  Statement find, insert, setScore, addRaces, setProfile, begin, commit, rollback;
  Statement world, country, race, ping;
  ~SqliteConn() {
    // Statements must go before the connection they belong to.
    for (Statement* st : {&find, &insert, &setScore, &addRaces, &setProfile, &begin, &commit, &rollback, &world,
                          &country, &race, &ping}) {
      sqlite3_finalize(st->s);
      st->s = nullptr;
    }
    sqlite3_close(db);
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

void Prepare(sqlite3* db, const char* sql, Statement& st) {
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st.s, nullptr) != SQLITE_OK) {
    Fail(db, "prepare");
  }
}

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

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(const std::string& path, int connections) : path_(path) {
    for (int i = 0; i < std::max(1, connections); ++i) pool_.Add(Open(i == 0));
    checkpointConn_ = Open(false);
    checkpointer_ = std::thread([this] { CheckpointLoop(); });
  }

  ~SqliteStorage() override {
    {
      std::lock_guard lock(checkpointMutex_);
      stopping_ = true;
    }
    checkpointWake_.notify_all();
    checkpointer_.join();
    sqlite3_wal_checkpoint_v2(checkpointConn_->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }

  PostOutcome Post(const PlayerPost& p) override {
    auto c = pool_.Acquire();
    Stored row;
    for (;;) {
      if (Find(*c, p.idUser, &row)) {
        if (!SameHash(row.secretHash, p.secretHash)) return PostOutcome::kWrongSecret;
        bool raise = p.score > row.score;
        bool raced = p.win + p.lose + p.fail > 0;
        bool profile = p.name != row.name || p.avatar != row.avatar || p.country != row.country;
        if (!raise && !raced && !profile) return PostOutcome::kAccepted;
        WriteTransaction tx(*this, *c);
        if (raise) Step(*c, c->setScore.s, {Text(p.idUser), Int(p.score), Int(p.nowMs)});
        if (raced) Step(*c, c->addRaces.s, {Text(p.idUser), Int(p.win), Int(p.lose), Int(p.fail), Int(p.nowMs)});
        if (profile) Step(*c, c->setProfile.s, {Text(p.idUser), Text(p.name), Text(p.avatar), Text(p.country)});
        tx.Commit();
        return PostOutcome::kAccepted;
      }
      // A new device. Look again inside the transaction: another post may just have registered
      // it, and then this one is an ordinary update (or a wrong secret) on the next round.
      WriteTransaction tx(*this, *c);
      if (Find(*c, p.idUser, &row)) continue;
      Step(*c, c->insert.s,
           {Text(p.idUser), Text(p.secretHash), Text(p.name), Text(p.avatar), Text(p.country), Int(p.score),
            Int(p.win), Int(p.lose), Int(p.fail), Int(p.nowMs)});
      tx.Commit();
      return PostOutcome::kAccepted;
    }
  }

  std::vector<BoardRow> WorldBoard(int limit) override {
    auto c = pool_.Acquire();
    Use use{c->world.s};
    sqlite3_bind_int(c->world.s, 1, limit);
    return ReadRows(c->db, c->world.s);
  }

  std::vector<BoardRow> CountryBoard(std::string_view country, int limit) override {
    auto c = pool_.Acquire();
    Use use{c->country.s};
    BindText(c->country.s, 1, country);
    sqlite3_bind_int(c->country.s, 2, limit);
    return ReadRows(c->db, c->country.s);
  }

  std::vector<BoardRow> RaceBoard(int limit) override {
    auto c = pool_.Acquire();
    Use use{c->race.s};
    sqlite3_bind_int(c->race.s, 1, limit);
    return ReadRows(c->db, c->race.s);
  }

  bool Ping() override {
    try {
      auto c = pool_.Acquire();
      Use use{c->ping.s};
      return sqlite3_step(c->ping.s) == SQLITE_ROW;
    } catch (const StorageError&) {
      return false;
    }
  }

  std::string Describe() const override { return "sqlite:" + path_; }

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

  static void Step(SqliteConn& c, sqlite3_stmt* s, std::initializer_list<Value> values) {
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

  static bool Find(SqliteConn& c, std::string_view id, Stored* row) {
    sqlite3_stmt* s = c.find.s;
    Use use{s};
    BindText(s, 1, id);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) Fail(c.db, "read player");
    auto col = [&](int k) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, k))); };
    row->secretHash = col(0);
    row->name = col(1);
    row->avatar = col(2);
    row->country = col(3);
    row->score = sqlite3_column_int64(s, 4);
    return true;
  }

  static bool SameHash(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
  }

  // One writer at a time inside the process (cheaper than SQLite's sleeping busy handler);
  // BEGIN IMMEDIATE keeps other processes on the same file out too. Rolls back unless committed.
  class WriteTransaction {
   public:
    WriteTransaction(SqliteStorage& st, SqliteConn& c) : lock_(st.writeMutex_), c_(c) {
      Use use{c.begin.s};
      if (sqlite3_step(c.begin.s) != SQLITE_DONE) Fail(c.db, "begin");
    }
    void Commit() {
      Use use{c_.commit.s};
      if (sqlite3_step(c_.commit.s) != SQLITE_DONE) Fail(c_.db, "commit");
      done_ = true;
    }
    ~WriteTransaction() {
      if (!done_) {
        Use use{c_.rollback.s};
        sqlite3_step(c_.rollback.s);
      }
    }

   private:
    std::lock_guard<std::mutex> lock_;
    SqliteConn& c_;
    bool done_ = false;
  };

  std::unique_ptr<SqliteConn> Open(bool first) {
    auto c = std::make_unique<SqliteConn>();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &c->db, flags, nullptr) != SQLITE_OK) Fail(c->db, "open " + path_);
    sqlite3_extended_result_codes(c->db, 1);
    sqlite3_busy_timeout(c->db, 5000);
    if (first) {
      // WAL lets boards be read while a post is written; NORMAL sync keeps the file consistent
      // across a crash and costs no fsync per post.
      Exec(c->db, "PRAGMA journal_mode=WAL");
      Exec(c->db, "BEGIN IMMEDIATE");
      try {
        Exec(c->db, kSchema);
        Exec(c->db, "COMMIT");
      } catch (...) {
        sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    }
    Exec(c->db, "PRAGMA synchronous=NORMAL");
    Exec(c->db, "PRAGMA cache_size=-32768");
    // Checkpoints are the background thread's job; this is only the safety net should it fall
    // far behind. The size limit gives the disk back afterwards.
    Exec(c->db, "PRAGMA wal_autocheckpoint=40000");
    Exec(c->db, "PRAGMA journal_size_limit=67108864");
    Prepare(c->db, kFind, c->find);
    Prepare(c->db, kInsert, c->insert);
    Prepare(c->db, kSetScore, c->setScore);
    Prepare(c->db, kAddRaces, c->addRaces);
    Prepare(c->db, kSetProfile, c->setProfile);
    Prepare(c->db, "BEGIN IMMEDIATE", c->begin);
    Prepare(c->db, "COMMIT", c->commit);
    Prepare(c->db, "ROLLBACK", c->rollback);
    Prepare(c->db, kWorld, c->world);
    Prepare(c->db, kCountry, c->country);
    Prepare(c->db, kRace, c->race);
    Prepare(c->db, "SELECT 1", c->ping);
    return c;
  }

  // Checkpoints copy the log into the database file and cost two fsyncs each. Done here, beside
  // the writers instead of inside their commits, they keep a post's latency free of them. A log
  // that keeps growing (writers never pause) is reset now and then while writers wait briefly.
  void CheckpointLoop() {
    constexpr int kResetFrames = 4000;  // about 16 MB of log
    std::unique_lock lock(checkpointMutex_);
    while (!stopping_) {
      checkpointWake_.wait_for(lock, std::chrono::milliseconds(20));
      if (stopping_) break;
      lock.unlock();
      int frames = 0, copied = 0;
      sqlite3_wal_checkpoint_v2(checkpointConn_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
      if (frames > kResetFrames) {
        std::lock_guard writers(writeMutex_);
        sqlite3_wal_checkpoint_v2(checkpointConn_->db, nullptr, SQLITE_CHECKPOINT_RESTART, &frames, &copied);
      }
      lock.lock();
    }
  }

  std::string path_;
  ConnectionPool<SqliteConn> pool_;
  std::mutex writeMutex_;
  std::unique_ptr<SqliteConn> checkpointConn_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool stopping_ = false;
  std::thread checkpointer_;
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, int connections) {
  return std::make_unique<SqliteStorage>(path, connections);
}

}  // namespace velgrim::server
