#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>

#include "server/friends_schema.h"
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
// A device that logged in to the friends service before its first score post must bring the
// secret of its account.
//
// Every part of the statement sees the same snapshot. Per post the answer is 1 accepted, 0 wrong
// secret, or 2: another server registered the device after the snapshot was taken; such a post
// is run again in a statement of its own, which sees that row. Known devices whose post changes
// their row (the common case) are looked up once: the insert and the answer's lookups only see
// the others.
constexpr const char* kPostBatch = R"sql(
WITH i AS (
  SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[],
                       $6::bigint[], $7::bigint[], $8::bigint[], $9::bigint[], $10::bigint[])
    WITH ORDINALITY AS t(id_user, secret_hash, name, avatar, country, score, win, lose, fail, now_ms, k)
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
),
ins AS (
  INSERT INTO vg_players (id_user, secret_hash, name, avatar, country, score, score_at,
                          win, lose, fail, race_at, created_at)
  SELECT id_user, secret_hash, name, avatar, country, score, now_ms, win, lose, fail, now_ms, now_ms FROM i
  WHERE NOT EXISTS (SELECT 1 FROM upd WHERE upd.id_user = i.id_user)
    AND NOT EXISTS (SELECT 1 FROM vg_accounts a WHERE a.id_user = i.id_user AND a.secret_hash <> i.secret_hash)
  ON CONFLICT (id_user) DO NOTHING
  RETURNING id_user
)
SELECT CASE WHEN upd.id_user IS NOT NULL OR ins.id_user IS NOT NULL THEN 1
            ELSE COALESCE(
              (SELECT CASE WHEN s.secret_hash = i.secret_hash THEN 1 ELSE 0 END
                 FROM vg_players s WHERE s.id_user = i.id_user),
              (SELECT 0 FROM vg_accounts a WHERE a.id_user = i.id_user AND a.secret_hash <> i.secret_hash),
              2) END
FROM i LEFT JOIN upd USING (id_user) LEFT JOIN ins USING (id_user)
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
    {"vg_read_begin", "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", 0},
    {"vg_read_end", "COMMIT", 0},
};

constexpr Prepared kWriteStatements[] = {
    {"vg_post_batch", kPostBatch, 10},
    {"vg_begin", "BEGIN", 0},
    {"vg_commit", "COMMIT", 0},
    {"vg_task_begin", "SAVEPOINT vg_task", 0},
    {"vg_task_end", "RELEASE SAVEPOINT vg_task", 0},
    {"vg_task_undo", "ROLLBACK TO SAVEPOINT vg_task", 0},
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
  // The friends service's statements on this connection, by their SQL text's address.
  std::unordered_map<const char*, std::string> named;
  ~PgConn() { PQfinish(conn); }
};

constexpr Oid kByteaOid = 17;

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
  // The friends service's statements on one connection.
  class Session final : public SqlSession {
   public:
    explicit Session(PgConn& c) : c_(c) {}

    std::vector<SqlRow> Run(const char* sql, std::initializer_list<SqlValue> params) override {
      auto it = c_.named.find(sql);
      if (it == c_.named.end()) {
        std::string name = "vg_f" + std::to_string(c_.named.size());
        Result r(PQprepare(c_.conn, name.c_str(), DollarParameters(sql).c_str(), static_cast<int>(params.size()),
                           nullptr));
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
          std::string msg = "postgresql: prepare: " + OneLine(PQerrorMessage(c_.conn));
          if (PQstatus(c_.conn) != CONNECTION_OK) throw ConnectionLost(msg);
          throw StorageError(msg);
        }
        it = c_.named.emplace(sql, std::move(name)).first;
      }
      // Numbers go as text, blobs in binary; the statement's types decide the rest.
      std::vector<std::string> numbers(params.size());
      std::vector<const char*> values(params.size());
      std::vector<int> lengths(params.size()), formats(params.size());
      size_t i = 0;
      for (const SqlValue& v : params) {
        switch (v.kind) {
          case SqlValue::Kind::kNull:
            values[i] = nullptr;
            break;
          case SqlValue::Kind::kInt:
            numbers[i] = std::to_string(v.i);
            values[i] = numbers[i].c_str();
            break;
          case SqlValue::Kind::kText:
            numbers[i].assign(v.s);  // NUL-terminated copy
            values[i] = numbers[i].c_str();
            break;
          case SqlValue::Kind::kBlob:
            values[i] = v.s.data();
            lengths[i] = static_cast<int>(v.s.size());
            formats[i] = 1;
            break;
        }
        ++i;
      }
      Result r(PQexecPrepared(c_.conn, it->second.c_str(), static_cast<int>(params.size()), values.data(),
                              lengths.data(), formats.data(), 0));
      ExecStatusType st = PQresultStatus(r.r);
      if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        std::string msg = "postgresql: friends: " + OneLine(PQerrorMessage(c_.conn));
        if (PQstatus(c_.conn) != CONNECTION_OK) throw ConnectionLost(msg);
        throw StorageError(msg);
      }
      const char* changed = PQcmdTuples(r.r);
      if (changed && *changed) changes_ = std::strtoll(changed, nullptr, 10);
      std::vector<SqlRow> rows;
      int n = PQntuples(r.r), cols = PQnfields(r.r);
      rows.reserve(static_cast<size_t>(n));
      for (int row = 0; row < n; ++row) {
        SqlRow out(static_cast<size_t>(cols));
        for (int k = 0; k < cols; ++k) {
          if (PQgetisnull(r.r, row, k)) continue;
          const char* v = PQgetvalue(r.r, row, k);
          size_t len = static_cast<size_t>(PQgetlength(r.r, row, k));
          if (PQftype(r.r, k) == kByteaOid) {
            size_t bytes = 0;
            unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &bytes);
            if (!raw) throw StorageError("postgresql: friends: out of memory");
            out[static_cast<size_t>(k)].emplace(reinterpret_cast<const char*>(raw), bytes);
            PQfreemem(raw);
          } else {
            out[static_cast<size_t>(k)].emplace(v, len);
          }
        }
        rows.push_back(std::move(out));
      }
      return rows;
    }

    int64_t Changes() override { return changes_; }

   private:
    PgConn& c_;
    int64_t changes_ = 0;
  };

 public:
  PostgresStorage(const std::string& conninfo, const StorageOptions& options) : conninfo_(conninfo) {
    auto first = std::make_unique<PgConn>();
    Connect(*first);
    // The unlock at its end comes after the friends' tables.
    std::string schema(kSchema);
    size_t unlock = schema.find("SELECT pg_advisory_unlock");
    schema.insert(unlock, FriendsSchema(kPostgresDialect));
    Result r(PQexec(first->conn, schema.c_str()));
    if (PQresultStatus(r.r) != PGRES_TUPLES_OK && PQresultStatus(r.r) != PGRES_COMMAND_OK) {
      throw StorageError("postgresql: schema: " + OneLine(PQerrorMessage(first->conn)));
    }
    writers_.push_back(std::move(first));
    for (int i = 1; i < std::clamp(options.writeConnections, 1, 64); ++i) {
      writers_.push_back(std::make_unique<PgConn>());
      Connect(*writers_.back());
    }
    for (auto& w : writers_) Prepare(*w, kWriteStatements);
    for (int i = 0; i < std::max(1, options.readConnections); ++i) {
      auto c = std::make_unique<PgConn>();
      Connect(*c);
      Prepare(*c, kReadStatements);
      readers_.Add(std::move(c));
    }
    // While one writer waits for its commit to reach the disk, the others fill and run theirs.
    commits_ = std::make_unique<GroupCommit>(
        options, writers_.size(), [this](size_t w, std::vector<GroupCommit::Pending>& b) { Apply(*writers_[w], b); });
  }

  ~PostgresStorage() override { Stop(); }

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

  void Read(const SqlTask& task) override {
    auto c = readers_.Acquire();
    for (int attempt = 0;; ++attempt) {
      try {
        if (PQstatus(c->conn) != CONNECTION_OK || !c->prepared) {
          Connect(*c);
          Prepare(*c, kReadStatements);
        }
        // One snapshot for all the statements of the task.
        Exec(*c, "vg_read_begin", 0, nullptr, PGRES_COMMAND_OK);
        Session session(*c);
        task(session);
        Exec(*c, "vg_read_end", 0, nullptr, PGRES_COMMAND_OK);
        return;
      } catch (const ConnectionLost&) {
        if (attempt > 0) throw;
      } catch (...) {
        if (PQstatus(c->conn) == CONNECTION_OK) Result rollback(PQexec(c->conn, "ROLLBACK"));
        throw;
      }
    }
  }

  void Write(SqlTask task, PostDone done) override { commits_->SubmitTask(std::move(task), std::move(done)); }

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
  void Stop() override {
    if (commits_) commits_->Stop();
  }

 private:
  void Connect(PgConn& c) {
    // Our defaults go first so that anything in the address overrides them.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"5", "velgrim-server", conninfo_.c_str(), nullptr};
    if (c.conn) PQfinish(c.conn);
    c.conn = PQconnectdbParams(keys, values, 1);
    c.prepared = false;
    c.named.clear();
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

  // A writer's thread. A connection lost before anything of the batch went out is rebuilt and
  // the batch run once more, since nothing of it can have been kept; one lost while a statement
  // that changes rows or the COMMIT was under way fails the batch (it may or may not have been
  // applied).
  void Apply(PgConn& c, std::vector<GroupCommit::Pending>& batch) {
    const Rounds rounds = InRounds(batch);
    const bool tasks = std::any_of(batch.begin(), batch.end(), [](const auto& p) { return bool(p.task); });
    for (int attempt = 0;; ++attempt) {
      bool sent = false;
      try {
        // A database that restarted closed the socket long ago: find that out before sending.
        if (PQstatus(c.conn) == CONNECTION_OK && !PQconsumeInput(c.conn)) c.prepared = false;
        if (PQstatus(c.conn) != CONNECTION_OK || !c.prepared) {
          Connect(c);
          Prepare(c, kWriteStatements);
        }
        if (rounds.size() == 1 && !tasks) {
          sent = true;
          ApplyInOneStatement(c, batch, rounds[0]);
          return;
        }
        Exec(c, "vg_begin", 0, nullptr, PGRES_COMMAND_OK);
        RunRounds(c, batch, rounds);
        RunTasks(c, batch);
        sent = true;
        Exec(c, "vg_commit", 0, nullptr, PGRES_COMMAND_OK);
        return;
      } catch (const ConnectionLost&) {
        if (sent || attempt > 0) throw;
      } catch (const StorageError&) {
        if (PQstatus(c.conn) == CONNECTION_OK && PQtransactionStatus(c.conn) != PQTRANS_IDLE) {
          Result rollback(PQexec(c.conn, "ROLLBACK"));
        }
        throw;
      }
    }
  }

  // Under load a batch is mostly posts of as many devices: one statement is then the whole
  // transaction, one round trip instead of three. A post whose device another server registered
  // meanwhile runs again in a statement of its own; if that fails, only those posts fail, since
  // the others are already committed.
  void ApplyInOneStatement(PgConn& c, std::vector<GroupCommit::Pending>& batch, const std::vector<size_t>& posts) {
    std::vector<size_t> again = RunRound(c, batch, posts);
    if (again.empty()) return;
    std::string error = "postgresql: a device's row stayed out of sight";
    try {
      again = RunRound(c, batch, again);
    } catch (const StorageError& e) {
      error = e.what();
    }
    for (size_t i : again) {
      batch[i].outcome = PostOutcome::kFailed;
      batch[i].error = error;
    }
  }

  // Posts of one device must be applied in order, and one statement can change a row only once:
  // the k-th post of each device in the batch goes into round k.
  using Rounds = std::vector<std::vector<size_t>>;
  static Rounds InRounds(const std::vector<GroupCommit::Pending>& batch) {
    std::unordered_map<std::string_view, size_t> seen;
    Rounds rounds;
    for (size_t i = 0; i < batch.size(); ++i) {
      if (batch[i].task) continue;
      size_t round = seen[batch[i].post.idUser]++;
      if (round == rounds.size()) rounds.emplace_back();
      rounds[round].push_back(i);
    }
    return rounds;
  }

  void RunRounds(PgConn& c, std::vector<GroupCommit::Pending>& batch, Rounds rounds) {
    for (auto& round : rounds) {
      for (int pass = 0; !round.empty(); ++pass) {
        if (pass == 2) throw StorageError("postgresql: a device's row stayed out of sight");
        round = RunRound(c, batch, round);
      }
    }
  }

  // The friends service's writes, each under a savepoint: one that fails is undone alone. A lost
  // connection still fails (or restarts) the whole batch.
  void RunTasks(PgConn& c, std::vector<GroupCommit::Pending>& batch) {
    for (auto& p : batch) {
      if (!p.task) continue;
      Exec(c, "vg_task_begin", 0, nullptr, PGRES_COMMAND_OK);
      try {
        Session session(c);
        p.task(session);
        Exec(c, "vg_task_end", 0, nullptr, PGRES_COMMAND_OK);
        p.outcome = PostOutcome::kAccepted;
        p.error.clear();
      } catch (const ConnectionLost&) {
        throw;
      } catch (const std::exception& e) {
        Exec(c, "vg_task_undo", 0, nullptr, PGRES_COMMAND_OK);
        Exec(c, "vg_task_end", 0, nullptr, PGRES_COMMAND_OK);
        p.outcome = PostOutcome::kFailed;
        p.error = e.what();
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
  std::vector<std::unique_ptr<PgConn>> writers_;
  ConnectionPool<PgConn> readers_;
  std::unique_ptr<GroupCommit> commits_;
};

}  // namespace

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& conninfo, const StorageOptions& options) {
  return std::make_unique<PostgresStorage>(conninfo, options);
}

}  // namespace velgrim::server
