#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "server/storage.h"
#include "server/storage_pool.h"

namespace velgrim::server {
namespace {

// Several server processes may start against one database at once; the advisory lock keeps
// their CREATE ... IF NOT EXISTS from tripping over each other.
constexpr const char* kSchema = R"sql(
SELECT pg_advisory_lock(734261001);
CREATE TABLE IF NOT EXISTS vg_players (
  id_user     TEXT PRIMARY KEY,
  secret_hash TEXT NOT NULL,
  name        TEXT NOT NULL,
  avatar      TEXT NOT NULL,
  country     TEXT NOT NULL,
  score       BIGINT NOT NULL,
  score_at    BIGINT NOT NULL,
  win         BIGINT NOT NULL,
  lose        BIGINT NOT NULL,
  fail        BIGINT NOT NULL,
  race_at     BIGINT NOT NULL,
  created_at  BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS vg_players_by_score ON vg_players(score DESC, score_at, id_user);
CREATE INDEX IF NOT EXISTS vg_players_by_country ON vg_players(country, score DESC, score_at, id_user);
CREATE INDEX IF NOT EXISTS vg_players_by_race ON vg_players(win DESC, lose, fail, race_at, id_user)
  WHERE win + lose + fail > 0;
SELECT pg_advisory_unlock(734261001);
)sql";

constexpr const char* kPost = R"sql(
INSERT INTO vg_players AS p (id_user, secret_hash, name, avatar, country, score, score_at,
                             win, lose, fail, race_at, created_at)
VALUES ($1, $2, $3, $4, $5, $6, $10, $7, $8, $9, $10, $10)
ON CONFLICT (id_user) DO UPDATE SET
  name = excluded.name,
  avatar = excluded.avatar,
  country = excluded.country,
  score = GREATEST(p.score, excluded.score),
  score_at = CASE WHEN excluded.score > p.score THEN excluded.score_at ELSE p.score_at END,
  win = p.win + excluded.win,
  lose = p.lose + excluded.lose,
  fail = p.fail + excluded.fail,
  race_at = CASE WHEN excluded.win + excluded.lose + excluded.fail > 0
                 THEN excluded.race_at ELSE p.race_at END
WHERE p.secret_hash = excluded.secret_hash
RETURNING 1
)sql";

struct Prepared {
  const char* name;
  const char* sql;
  int params;
};

constexpr Prepared kStatements[] = {
    {"vg_post", kPost, 10},
    {"vg_world", "SELECT name, avatar, score FROM vg_players ORDER BY score DESC, score_at, id_user LIMIT $1", 1},
    {"vg_country",
     "SELECT name, avatar, score FROM vg_players WHERE country = $1 "
     "ORDER BY score DESC, score_at, id_user LIMIT $2",
     2},
    {"vg_race",
     "SELECT name, avatar, win FROM vg_players WHERE win + lose + fail > 0 "
     "ORDER BY win DESC, lose, fail, race_at, id_user LIMIT $1",
     1},
    {"vg_ping", "SELECT 1", 0},
};

struct Result {
  PGresult* r;
  explicit Result(PGresult* r) : r(r) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { PQclear(r); }
};

std::string OneLine(std::string s) {
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  std::string out;
  for (char c : s) {
    if (!(c == ' ' && (out.empty() || out.back() == ' '))) out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct PgConn {
  PGconn* conn = nullptr;
  bool prepared = false;
  ~PgConn() { PQfinish(conn); }
};

class PostgresStorage final : public Storage {
 public:
  PostgresStorage(const std::string& conninfo, int connections) : conninfo_(conninfo) {
    for (int i = 0; i < std::max(1, connections); ++i) {
      auto c = std::make_unique<PgConn>();
      Connect(*c);
      if (i == 0) {
        Result r(PQexec(c->conn, kSchema));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK && PQresultStatus(r.r) != PGRES_COMMAND_OK) {
          throw StorageError("postgresql: schema: " + OneLine(PQerrorMessage(c->conn)));
        }
      }
      Prepare(*c);
      pool_.Add(std::move(c));
    }
  }

  PostOutcome Post(const PlayerPost& p) override {
    std::string score = std::to_string(p.score), win = std::to_string(p.win), lose = std::to_string(p.lose),
                fail = std::to_string(p.fail), now = std::to_string(p.nowMs);
    const char* values[] = {p.idUser.c_str(), p.secretHash.c_str(), p.name.c_str(), p.avatar.c_str(),
                            p.country.c_str(), score.c_str(), win.c_str(), lose.c_str(), fail.c_str(),
                            now.c_str()};
    auto c = pool_.Acquire();
    Result r = Run(*c, "vg_post", 10, values, PGRES_TUPLES_OK, false);
    return PQntuples(r.r) == 1 ? PostOutcome::kAccepted : PostOutcome::kWrongSecret;
  }

  std::vector<BoardRow> WorldBoard(int limit) override {
    std::string l = std::to_string(limit);
    const char* values[] = {l.c_str()};
    auto c = pool_.Acquire();
    return Rows(Run(*c, "vg_world", 1, values, PGRES_TUPLES_OK));
  }

  std::vector<BoardRow> CountryBoard(std::string_view country, int limit) override {
    std::string co(country), l = std::to_string(limit);
    const char* values[] = {co.c_str(), l.c_str()};
    auto c = pool_.Acquire();
    return Rows(Run(*c, "vg_country", 2, values, PGRES_TUPLES_OK));
  }

  std::vector<BoardRow> RaceBoard(int limit) override {
    std::string l = std::to_string(limit);
    const char* values[] = {l.c_str()};
    auto c = pool_.Acquire();
    return Rows(Run(*c, "vg_race", 1, values, PGRES_TUPLES_OK));
  }

  bool Ping() override {
    try {
      auto c = pool_.Acquire();
      Result r = Run(*c, "vg_ping", 0, nullptr, PGRES_TUPLES_OK);
      return PQntuples(r.r) == 1;
    } catch (const StorageError&) {
      return false;
    }
  }

  std::string Describe() const override { return "postgresql"; }  // the address may carry a password

 private:
  void Connect(PgConn& c) {
    // Our defaults go first so that anything in the address overrides them.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"5", "velgrim-server", conninfo_.c_str(), nullptr};
    if (c.conn) PQfinish(c.conn);
    c.conn = PQconnectdbParams(keys, values, 1);
    c.prepared = false;
    if (!c.conn || PQstatus(c.conn) != CONNECTION_OK) {
      throw StorageError("postgresql: connect: " + OneLine(c.conn ? PQerrorMessage(c.conn) : "out of memory"));
    }
    // "already exists, skipping" and the like are not worth a line on stderr.
    PQsetNoticeProcessor(c.conn, [](void*, const char*) {}, nullptr);
  }

  void Prepare(PgConn& c) {
    for (const auto& st : kStatements) {
      Result r(PQprepare(c.conn, st.name, st.sql, st.params, nullptr));
      if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
        throw StorageError(std::string("postgresql: prepare ") + st.name + ": " + OneLine(PQerrorMessage(c.conn)));
      }
    }
    c.prepared = true;
  }

  // A connection that broke (database restarted, network cut) is rebuilt. Reads are tried once
  // more on the new connection; a post is not, since it may have been applied before the break.
  Result Run(PgConn& c, const char* name, int n, const char* const* values, ExecStatusType want,
             bool mayRepeat = true) {
    for (int attempt = 0;; ++attempt) {
      if (PQstatus(c.conn) != CONNECTION_OK || !c.prepared) {
        Connect(c);
        Prepare(c);
      }
      Result r(PQexecPrepared(c.conn, name, n, values, nullptr, nullptr, 0));
      if (PQresultStatus(r.r) == want) return Result(std::exchange(r.r, nullptr));
      std::string msg = OneLine(PQerrorMessage(c.conn));
      if (mayRepeat && attempt == 0 && PQstatus(c.conn) != CONNECTION_OK) continue;
      throw StorageError(std::string("postgresql: ") + name + ": " + msg);
    }
  }

  static std::vector<BoardRow> Rows(const Result& r) {
    std::vector<BoardRow> rows;
    int n = PQntuples(r.r);
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
      BoardRow row;
      row.name = PQgetvalue(r.r, i, 0);
      row.avatar = PQgetvalue(r.r, i, 1);
      const char* v = PQgetvalue(r.r, i, 2);
      std::from_chars(v, v + PQgetlength(r.r, i, 2), row.value);
      rows.push_back(std::move(row));
    }
    return rows;
  }

  std::string conninfo_;
  ConnectionPool<PgConn> pool_;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, int connections) {
  return std::make_unique<PostgresStorage>(conninfo, connections);
}

std::unique_ptr<Storage> OpenStorage(const std::string& url, int connections) {
  if (url.rfind("sqlite:", 0) == 0) {
    std::string path = url.substr(7);
    if (path.empty()) throw StorageError("sqlite: empty path");
    return OpenSqliteStorage(path, connections);
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    return OpenPostgresStorage(url, connections);
  }
  throw StorageError("unknown database address (use sqlite:PATH or postgresql://...)");
}

}  // namespace velgrim::server
