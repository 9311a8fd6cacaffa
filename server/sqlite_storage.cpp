#include <sqlite3.h>

#include <algorithm>
#include <mutex>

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
  created_at  INTEGER NOT NULL,
  updated_at  INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS vg_players_by_score ON vg_players(score DESC, score_at, id_user);
CREATE INDEX IF NOT EXISTS vg_players_by_country ON vg_players(country, score DESC, score_at, id_user);
CREATE INDEX IF NOT EXISTS vg_players_by_race ON vg_players(win DESC, lose, fail, race_at, id_user)
  WHERE win + lose + fail > 0;
)sql";

// The secret check sits in the upsert itself, so registering and checking can never race.
constexpr const char* kPost = R"sql(
INSERT INTO vg_players (id_user, secret_hash, name, avatar, country, score, score_at,
                        win, lose, fail, race_at, created_at, updated_at)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?10, ?7, ?8, ?9, ?10, ?10, ?10)
ON CONFLICT (id_user) DO UPDATE SET
  name = excluded.name,
  avatar = excluded.avatar,
  country = excluded.country,
  score = max(vg_players.score, excluded.score),
  score_at = CASE WHEN excluded.score > vg_players.score THEN excluded.score_at ELSE vg_players.score_at END,
  win = vg_players.win + excluded.win,
  lose = vg_players.lose + excluded.lose,
  fail = vg_players.fail + excluded.fail,
  race_at = CASE WHEN excluded.win + excluded.lose + excluded.fail > 0
                 THEN excluded.race_at ELSE vg_players.race_at END,
  updated_at = excluded.updated_at
WHERE vg_players.secret_hash = excluded.secret_hash
)sql";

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
  Statement post, world, country, race, ping;
  ~SqliteConn() {
    // Statements must go before the connection they belong to.
    for (Statement* st : {&post, &world, &country, &race, &ping}) {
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
  }

  PostOutcome Post(const PlayerPost& p) override {
    auto c = pool_.Acquire();
    // One writer at a time inside the process: cheaper than letting SQLite's busy handler sleep.
    std::lock_guard lock(writeMutex_);
    sqlite3_stmt* s = c->post.s;
    Use use{s};
    BindText(s, 1, p.idUser);
    BindText(s, 2, p.secretHash);
    BindText(s, 3, p.name);
    BindText(s, 4, p.avatar);
    BindText(s, 5, p.country);
    sqlite3_bind_int64(s, 6, p.score);
    sqlite3_bind_int64(s, 7, p.win);
    sqlite3_bind_int64(s, 8, p.lose);
    sqlite3_bind_int64(s, 9, p.fail);
    sqlite3_bind_int64(s, 10, p.nowMs);
    if (sqlite3_step(s) != SQLITE_DONE) Fail(c->db, "post");
    return sqlite3_changes(c->db) == 1 ? PostOutcome::kAccepted : PostOutcome::kWrongSecret;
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
    Prepare(c->db, kPost, c->post);
    Prepare(c->db, kWorld, c->world);
    Prepare(c->db, kCountry, c->country);
    Prepare(c->db, kRace, c->race);
    Prepare(c->db, "SELECT 1", c->ping);
    return c;
  }

  std::string path_;
  ConnectionPool<SqliteConn> pool_;
  std::mutex writeMutex_;
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, int connections) {
  return std::make_unique<SqliteStorage>(path, connections);
}

}  // namespace velgrim::server
