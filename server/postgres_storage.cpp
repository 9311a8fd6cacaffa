#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>
#include <utility>

#include "server/group_commit.h"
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

// Many posts (of different devices) in one statement. New devices are inserted; known ones are
// updated only where the secret matches and something changes, so a post that changes nothing
// writes nothing (an upsert would rewrite and lock the row every time). The secret check sits
// in the statements themselves, so registering and checking cannot race between servers.
//
// Every part of the statement sees the same snapshot. Per post the answer is 1 accepted, 0 wrong
// secret, or 2: another server registered the device after the snapshot was taken; such a post
// is run again in a statement of its own, which sees that row.
constexpr const char* kPostBatch = R"sql(
WITH i AS (
  SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[],
                       $6::bigint[], $7::bigint[], $8::bigint[], $9::bigint[], $10::bigint[])
    WITH ORDINALITY AS t(id_user, secret_hash, name, avatar, country, score, win, lose, fail, now_ms, k)
),
ins AS (
  INSERT INTO vg_players (id_user, secret_hash, name, avatar, country, score, score_at,
                          win, lose, fail, race_at, created_at)
  SELECT id_user, secret_hash, name, avatar, country, score, now_ms, win, lose, fail, now_ms, now_ms FROM i
  ON CONFLICT (id_user) DO NOTHING
  RETURNING id_user
),
upd AS (
  UPDATE vg_players AS p SET
    name = i.name,
    avatar = i.avatar,
    country = i.country,
    score = GREATEST(p.score, i.score),
    score_at = CASE WHEN i.score > p.score THEN i.now_ms ELSE p.score_at END,
    win = p.win + i.win,
    lose = p.lose + i.lose,
    fail = p.fail + i.fail,
    race_at = CASE WHEN i.win + i.lose + i.fail > 0 THEN i.now_ms ELSE p.race_at END
  FROM i
  WHERE p.id_user = i.id_user AND p.secret_hash = i.secret_hash
    AND (i.score > p.score OR i.win + i.lose + i.fail > 0
         OR p.name <> i.name OR p.avatar <> i.avatar OR p.country <> i.country)
  RETURNING p.id_user
)
SELECT CASE WHEN ins.id_user IS NOT NULL OR upd.id_user IS NOT NULL THEN 1
            WHEN s.secret_hash IS NULL THEN 2
            WHEN s.secret_hash = i.secret_hash THEN 1
            ELSE 0 END
FROM i LEFT JOIN ins USING (id_user) LEFT JOIN upd USING (id_user) LEFT JOIN vg_players s USING (id_user)
ORDER BY i.k
)sql";

struct Prepared {
  const char* name;
  const char* sql;
  int params;
};

constexpr Prepared kReadStatements[] = {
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

constexpr Prepared kWriteStatements[] = {
    {"vg_post_batch", kPostBatch, 10},
    {"vg_begin", "BEGIN", 0},
    {"vg_commit", "COMMIT", 0},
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

// A text[] or bigint[] parameter in PostgreSQL's array syntax; every element is quoted, so
// commas, braces and quotes in names stay data.
class ArrayParam {
 public:
  void Add(std::string_view v) {
    text_.push_back(text_.empty() ? '{' : ',');
    text_.push_back('"');
    for (char c : v) {
      if (c == '"' || c == '\\') text_.push_back('\\');
      text_.push_back(c);
    }
    text_.push_back('"');
  }
  void Add(int64_t v) {
    text_.push_back(text_.empty() ? '{' : ',');
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    text_.append(buf, r.ptr);
  }
  const char* Finish() {
    if (text_.empty()) text_.push_back('{');
    text_.push_back('}');
    return text_.c_str();
  }

 private:
  std::string text_;
};

// The connection was lost or could not be made: a batch that met this before its commit was
// sent changed nothing and may be tried again.
class ConnectionLost : public StorageError {
 public:
  using StorageError::StorageError;
};

class PostgresStorage final : public Storage {
 public:
  PostgresStorage(const std::string& conninfo, const StorageOptions& options) : conninfo_(conninfo) {
    writer_ = std::make_unique<PgConn>();
    Connect(*writer_);
    Result r(PQexec(writer_->conn, kSchema));
    if (PQresultStatus(r.r) != PGRES_TUPLES_OK && PQresultStatus(r.r) != PGRES_COMMAND_OK) {
      throw StorageError("postgresql: schema: " + OneLine(PQerrorMessage(writer_->conn)));
    }
    Prepare(*writer_, kWriteStatements);
    for (int i = 0; i < std::max(1, options.readConnections); ++i) {
      auto c = std::make_unique<PgConn>();
      Connect(*c);
      Prepare(*c, kReadStatements);
      readers_.Add(std::move(c));
    }
    commits_ = std::make_unique<GroupCommit>(options, [this](std::vector<GroupCommit::Pending>& b) { Apply(b); });
  }

  ~PostgresStorage() override { commits_->Stop(); }

  void Post(PlayerPost post, PostDone done) override { commits_->Submit(std::move(post), std::move(done)); }

  std::vector<BoardRow> WorldBoard(int limit) override {
    std::string l = std::to_string(limit);
    const char* values[] = {l.c_str()};
    auto c = readers_.Acquire();
    return Rows(Read(*c, "vg_world", 1, values));
  }

  std::vector<BoardRow> CountryBoard(std::string_view country, int limit) override {
    std::string co(country), l = std::to_string(limit);
    const char* values[] = {co.c_str(), l.c_str()};
    auto c = readers_.Acquire();
    return Rows(Read(*c, "vg_country", 2, values));
  }

  std::vector<BoardRow> RaceBoard(int limit) override {
    std::string l = std::to_string(limit);
    const char* values[] = {l.c_str()};
    auto c = readers_.Acquire();
    return Rows(Read(*c, "vg_race", 1, values));
  }

  bool Ping() override {
    try {
      auto c = readers_.Acquire();
      Result r = Read(*c, "vg_ping", 0, nullptr);
      return PQntuples(r.r) == 1;
    } catch (const StorageError&) {
      return false;
    }
  }

  std::string Describe() const override { return "postgresql"; }  // the address may carry a password
  void Stop() override { commits_->Stop(); }

 private:
  void Connect(PgConn& c) {
    // Our defaults go first so that anything in the address overrides them.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"5", "velgrim-server", conninfo_.c_str(), nullptr};
    if (c.conn) PQfinish(c.conn);
    c.conn = PQconnectdbParams(keys, values, 1);
    c.prepared = false;
    if (!c.conn || PQstatus(c.conn) != CONNECTION_OK) {
      throw ConnectionLost("postgresql: connect: " + OneLine(c.conn ? PQerrorMessage(c.conn) : "out of memory"));
    }
    // "already exists, skipping" and the like are not worth a line on stderr.
    PQsetNoticeProcessor(c.conn, [](void*, const char*) {}, nullptr);
  }

  template <size_t N>
  void Prepare(PgConn& c, const Prepared (&statements)[N]) {
    for (const auto& st : statements) {
      Result r(PQprepare(c.conn, st.name, st.sql, st.params, nullptr));
      if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
        std::string msg = std::string("postgresql: prepare ") + st.name + ": " + OneLine(PQerrorMessage(c.conn));
        if (PQstatus(c.conn) != CONNECTION_OK) throw ConnectionLost(msg);
        throw StorageError(msg);
      }
    }
    c.prepared = true;
  }

  // Runs a prepared statement; a lost connection throws ConnectionLost.
  Result Exec(PgConn& c, const char* name, int n, const char* const* values, ExecStatusType want) {
    Result r(PQexecPrepared(c.conn, name, n, values, nullptr, nullptr, 0));
    if (PQresultStatus(r.r) == want) return Result(std::exchange(r.r, nullptr));
    std::string msg = std::string("postgresql: ") + name + ": " + OneLine(PQerrorMessage(c.conn));
    if (PQstatus(c.conn) != CONNECTION_OK) throw ConnectionLost(msg);
    throw StorageError(msg);
  }

  // A connection that broke (database restarted, network cut) is rebuilt and a read tried once more.
  Result Read(PgConn& c, const char* name, int n, const char* const* values) {
    for (int attempt = 0;; ++attempt) {
      try {
        if (PQstatus(c.conn) != CONNECTION_OK || !c.prepared) {
          Connect(c);
          Prepare(c, kReadStatements);
        }
        return Exec(c, name, n, values, PGRES_TUPLES_OK);
      } catch (const ConnectionLost&) {
        if (attempt > 0) throw;
      }
    }
  }

  // The writer's thread: the batch in one transaction. A connection lost before the COMMIT went
  // out is rebuilt and the batch run once more, since nothing of it can have been kept; one lost
  // during the COMMIT fails the batch (it may or may not have been applied).
  void Apply(std::vector<GroupCommit::Pending>& batch) {
    for (int attempt = 0;; ++attempt) {
      bool committing = false;
      try {
        PgConn& c = *writer_;
        if (PQstatus(c.conn) != CONNECTION_OK || !c.prepared) {
          Connect(c);
          Prepare(c, kWriteStatements);
        }
        Exec(c, "vg_begin", 0, nullptr, PGRES_COMMAND_OK);
        RunRounds(c, batch);
        committing = true;
        Exec(c, "vg_commit", 0, nullptr, PGRES_COMMAND_OK);
        return;
      } catch (const ConnectionLost&) {
        if (committing || attempt > 0) throw;
      } catch (const StorageError&) {
        if (PQstatus(writer_->conn) == CONNECTION_OK) {
          Result rollback(PQexec(writer_->conn, "ROLLBACK"));
        }
        throw;
      }
    }
  }

  // Posts of one device must be applied in order, and one statement can change a row only once:
  // the k-th post of each device in the batch goes into round k.
  void RunRounds(PgConn& c, std::vector<GroupCommit::Pending>& batch) {
    std::unordered_map<std::string_view, size_t> seen;
    std::vector<std::vector<size_t>> rounds;
    for (size_t i = 0; i < batch.size(); ++i) {
      size_t round = seen[batch[i].post.idUser]++;
      if (round == rounds.size()) rounds.emplace_back();
      rounds[round].push_back(i);
    }
    for (auto& round : rounds) {
      for (int pass = 0; !round.empty(); ++pass) {
        if (pass == 2) throw StorageError("postgresql: a device's row stayed out of sight");
        round = RunRound(c, batch, round);
      }
    }
  }

  // Returns the posts to run again (registered by another server meanwhile).
  std::vector<size_t> RunRound(PgConn& c, std::vector<GroupCommit::Pending>& batch, const std::vector<size_t>& round) {
    ArrayParam arrays[10];
    for (size_t i : round) {
      const PlayerPost& p = batch[i].post;
      arrays[0].Add(p.idUser);
      arrays[1].Add(p.secretHash);
      arrays[2].Add(p.name);
      arrays[3].Add(p.avatar);
      arrays[4].Add(p.country);
      arrays[5].Add(p.score);
      arrays[6].Add(p.win);
      arrays[7].Add(p.lose);
      arrays[8].Add(p.fail);
      arrays[9].Add(p.nowMs);
    }
    const char* values[10];
    for (int k = 0; k < 10; ++k) values[k] = arrays[k].Finish();
    Result r = Exec(c, "vg_post_batch", 10, values, PGRES_TUPLES_OK);
    if (PQntuples(r.r) != static_cast<int>(round.size())) throw StorageError("postgresql: vg_post_batch: short answer");
    std::vector<size_t> again;
    for (size_t k = 0; k < round.size(); ++k) {
      char code = PQgetvalue(r.r, static_cast<int>(k), 0)[0];
      if (code == '2') {
        again.push_back(round[k]);
      } else {
        batch[round[k]].outcome = code == '1' ? PostOutcome::kAccepted : PostOutcome::kWrongSecret;
      }
    }
    return again;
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
  std::unique_ptr<PgConn> writer_;
  ConnectionPool<PgConn> readers_;
  std::unique_ptr<GroupCommit> commits_;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, const StorageOptions& options) {
  return std::make_unique<PostgresStorage>(conninfo, options);
}

}  // namespace velgrim::server
