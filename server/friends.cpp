/*
 * Carries out parsed graph calls against the store and turns the results into replies. Run wraps
 * everything and maps exceptions to error replies; Dispatch sends a login to Login, and for any
 * other call looks up the token, charges writes to the rate limiter and hands the proven account
 * id to Authed. Login creates the account on a device's first visit and issues the token that
 * later calls depend on. Authed does its database work inside Read or WriteAndWait lambdas, which
 * leave their findings in local variables, and builds the reply after they return.
 */
#include "server/friends.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/sha256.h"

namespace velgrim::server {
namespace {

using nlohmann::json;
using V = SqlValue;

constexpr std::string_view kDefaultName = "Player";
constexpr std::string_view kJson = "application/json; charset=utf-8";

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so this loops until
// the buffer is full. Any other failure throws StorageError, which Run answers with a 503.
void RandomBytes(uint8_t* out, size_t n) {
  while (n > 0) {
    ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw StorageError("no random source");
    }
    out += got;
    n -= static_cast<size_t>(got);
  }
}

// 32 random bytes as hex, 64 characters. Login stores only the hash of this text.
std::string RandomToken() {
  uint8_t bytes[32];
  RandomBytes(bytes, sizeof bytes);
  return ToHex(bytes, sizeof bytes);
}

// Makes 15 decimal digits, the first never 0. Uniqueness is not checked here; Login does that
// against the table.
std::string RandomAccountId() {
  uint8_t bytes[15];
  RandomBytes(bytes, sizeof bytes);
  std::string id;
  // 250 is the largest multiple of 10 below 256: the digits stay even.
  for (size_t i = 0; id.size() < 15;) {
    // Rejected bytes use up the buffer before the id is complete, so it is refilled when it runs
    // out.
    if (i == sizeof bytes) {
      RandomBytes(bytes, sizeof bytes);
      i = 0;
    }
    uint8_t b = bytes[i++];
    // Without this, 250 to 255 would make the digits 0 to 5 slightly more likely. A byte of 137
    // gives 137 % 10 = 7.
    if (b >= 250) continue;
    char digit = static_cast<char>('0' + b % 10);
    if (id.empty() && digit == '0') continue;
    id.push_back(digit);
  }
  return id;
}

std::string RandomInviteCode() {
  uint8_t bytes[kInviteCodeChars];
  RandomBytes(bytes, sizeof bytes);
  std::string code;
  for (uint8_t b : bytes) code.push_back(kInviteAlphabet[b % kInviteAlphabet.size()]);  // 32 divides 256
  return code;
}

Reply Json(const json& body) {
  Reply r;
  r.contentType = kJson;
  r.cacheControl = "no-store";
  // The replace handler swaps broken UTF-8 for U+FFFD; the library's default would throw and turn
  // the whole reply into a 500.
  r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return r;
}

Reply Success() { return Json({{"success", true}}); }

// The caller gets a fixed text, while the store's own message goes only into note.
Reply Unavailable(const std::string& why) {
  Reply r = GraphError(503, "storage unavailable");
  r.note = "storage: " + why;
  return r;
}

// A missing name has two faces: kGetMe and Login give the owner null, while lists shown to others
// use NameOrDefault and say "Player".
json NameOrNull(const SqlCell& c) { return c ? json(*c) : json(nullptr); }
std::string NameOrDefault(const SqlCell& c) { return c ? *c : std::string(kDefaultName); }
// NULL counts as 0, so callers that must tell the two apart test the cell first. Text that is not
// a number makes stoll throw, which Run turns into a 500.
int64_t Number(const SqlCell& c) { return c ? std::stoll(*c) : 0; }

std::string PicturePath(const std::string& id) { return "/" + id + "/picture?g&width=128&height=128"; }

// Decides which calls Dispatch charges to the account's write budget. An operation left out of the
// list is not limited: kLogout is free although it deletes a row, and kLogin is charged in Login
// under its own key. A new operation that writes belongs in this list.
bool IsWrite(GraphOp op) {
  switch (op) {
    case GraphOp::kSetMe:
    case GraphOp::kSetPicture:
    case GraphOp::kPostScore:
    case GraphOp::kAddFriend:
    case GraphOp::kRemoveFriend:
    case GraphOp::kShare:
    case GraphOp::kAppRequest:
    case GraphOp::kPhoto:
      return true;
    default:
      return false;
  }
}

// One direction is enough to ask for, because kAddFriend inserts both (a, b) and (b, a) and
// kRemoveFriend deletes both.
bool AreFriends(SqlSession& s, const std::string& a, const std::string& b) {
  return !s.Run("SELECT 1 FROM vg_friends WHERE a = ?1 AND b = ?2", {V::Text(a), V::Text(b)}).empty();
}

// Unlike friendship, a request has a direction: swapping from and to asks a different question.
bool HasRequest(SqlSession& s, const std::string& from, const std::string& to) {
  return !s.Run("SELECT 1 FROM vg_friend_requests WHERE from_id = ?1 AND to_id = ?2", {V::Text(from), V::Text(to)})
              .empty();
}

// The sql must take the id as its only parameter and return the count in its first column.
int64_t Count(SqlSession& s, const char* sql, const std::string& id) {
  auto rows = s.Run(sql, {V::Text(id)});
  return rows.empty() ? 0 : Number(rows[0][0]);
}

}  // namespace

// The limiter is built from config_ and not from the parameter, which has been moved from by then.
// This relies on config_ being declared before writes_ in the class. A nowMs given by the caller
// is kept; the system clock is only the fallback.
FriendsService::FriendsService(FriendsConfig config, Storage& storage)
    : config_(std::move(config)), storage_(storage), writes_(config_.writesPerSecond, config_.writeBurst) {
  if (!config_.nowMs) {
    config_.nowMs = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

// The last stop for exceptions thrown in the lambdas and helpers below. StorageError is caught
// first so that store trouble gives a 503, while anything else, such as a failed number
// conversion, gives a 500.
Reply FriendsService::Run(const GraphCall& call) {
  try {
    return Dispatch(call);
  } catch (const StorageError& e) {
    return Unavailable(e.what());
  } catch (const std::exception& e) {
    Reply r = GraphError(500, "internal");
    r.note = std::string("internal: ") + e.what();
    return r;
  }
}

Reply FriendsService::Dispatch(const GraphCall& call) {
  if (call.op == GraphOp::kLogin) return Login(call);
  // Every call but the login proves itself with a token that is known and still valid.
  std::optional<std::string> account;
  bool expired = false;
  int64_t now = config_.nowMs();
  storage_.Read([&](SqlSession& s) {
    auto rows = s.Run("SELECT account, expires_at FROM vg_tokens WHERE hash = ?1", {V::Text(call.tokenHash)});
    if (rows.empty() || !rows[0][0]) return;
    // A token is already dead in the very millisecond of expires_at. Its row stays until a later
    // login of the same account clears it, which is what lets this answer "token expired" instead
    // of "bad token".
    if (Number(rows[0][1]) <= now) {
      expired = true;
      return;
    }
    account = *rows[0][0];
  });
  if (expired) return GraphError(401, "token expired");
  if (!account) return GraphError(401, "bad token");
  // Charged only after the token has proven itself, so calls with bad tokens cannot use up an
  // account's budget. The "account " prefix keeps these keys apart from the "login " keys in the
  // same limiter.
  if (IsWrite(call.op) && !writes_.Allow("account " + *account)) return GraphError(429, "too many posts");
  return Authed(call, *account);
}

Reply FriendsService::Login(const GraphCall& call) {
  // Keyed by device and secret: guessing at another device's secret uses up a budget of one's own.
  if (!writes_.Allow("login " + call.idUser + " " + call.secretHash)) return GraphError(429, "too many posts");
  std::string token = RandomToken();
  std::string tokenHash = Sha256Hex(token);
  int64_t now = config_.nowMs();
  // Seconds to milliseconds: the default of 30 days is 2,592,000 s, so 2,592,000,000 ms are added,
  // more than 32 bits can hold when signed.
  int64_t expires = now + config_.tokenTtlSeconds * 1000;
  struct Outcome {
    bool wrongSecret = false;
    bool created = false;
    std::string id, code;
    SqlCell firstName;
  };
  auto out = std::make_shared<Outcome>();
  // The lambda refers to locals such as tokenHash and expires, so it depends on WriteAndWait
  // returning only when the work is done. It starts by resetting the outcome, so a repeated run
  // would carry nothing over.
  storage_.WriteAndWait([&, out](SqlSession& s) {
    *out = Outcome{};
    // A device the score server knows already has its secret: the same must open its account.
    auto player = s.Run("SELECT secret_hash FROM vg_players WHERE id_user = ?1", {V::Text(call.idUser)});
    // Returning here comes before any insert, so a wrong secret creates neither an account nor a
    // token.
    if (!player.empty() && !SameHash(player[0][0].value_or(""), call.secretHash)) {
      out->wrongSecret = true;
      return;
    }
    const char* kFind = "SELECT id, secret_hash, first_name, invite_code FROM vg_accounts WHERE id_user = ?1";
    auto acc = s.Run(kFind, {V::Text(call.idUser)});
    if (acc.empty()) {
      std::string id, code;
      for (int attempt = 0;; ++attempt) {
        // Eight draws are tried, attempts 0 to 7. A clash on either the id or the invite code
        // redraws both.
        if (attempt == 8) throw StorageError("no free account id");
        id = RandomAccountId();
        code = RandomInviteCode();
        if (s.Run("SELECT 1 FROM vg_accounts WHERE id = ?1 OR invite_code = ?2", {V::Text(id), V::Text(code)})
                .empty()) {
          break;
        }
      }
      // Another server sharing the database may register the device at the same moment.
      s.Run("INSERT INTO vg_accounts (id, id_user, secret_hash, invite_code, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING",
            {V::Text(id), V::Text(call.idUser), V::Text(call.secretHash), V::Text(code), V::Int(now)});
      // One changed row means this call made the account. Zero means the insert hit an existing
      // row, and new_account stays false.
      out->created = s.Changes() == 1;
      // Read back whichever row won. If the device still has none, the conflict was on the id or
      // the invite code instead, and the login fails rather than going on without an account.
      acc = s.Run(kFind, {V::Text(call.idUser)});
      if (acc.empty()) throw StorageError("account clash");
    }
    // Also needed after an insert that lost the race: the winning row may carry a different
    // secret.
    if (!SameHash(acc[0][1].value_or(""), call.secretHash)) {
      out->wrongSecret = true;
      out->created = false;
      return;
    }
    out->id = acc[0][0].value_or("");
    out->firstName = acc[0][2];
    out->code = acc[0][3].value_or("");
    // Tokens are kept newest first, so two logins never share a moment.
    auto latest = s.Run("SELECT max(created_at) FROM vg_tokens WHERE account = ?1", {V::Text(out->id)});
    // max() over no rows still returns one row holding NULL, hence the test of the cell. With now
    // at 1000 and the latest token at 1000, the new one gets 1001; the order also survives a clock
    // that has been set back.
    int64_t created = latest.empty() || !latest[0][0] ? now : std::max(now, Number(latest[0][0]) + 1);
    s.Run("INSERT INTO vg_tokens (hash, account, expires_at, created_at) VALUES (?1, ?2, ?3, ?4)",
          {V::Text(tokenHash), V::Text(out->id), V::Int(expires), V::Int(created)});
    // Tokens past their time go, and all but the newest few.
    s.Run("DELETE FROM vg_tokens WHERE account = ?1 AND hash <> ?3 AND (expires_at <= ?2 OR hash NOT IN "
          "(SELECT hash FROM vg_tokens WHERE account = ?1 AND hash <> ?3 ORDER BY created_at DESC, hash LIMIT ?4))",
          {V::Text(out->id), V::Int(now), V::Text(tokenHash), V::Int(kTokensKept - 1)});
  });
  if (out->wrongSecret) return GraphError(403, "wrong secret");
  // The one place where the token itself leaves the server. It is sent after the write has
  // finished, so the client can use it at once.
  return Json({{"access_token", token},
               {"token_type", "bearer"},
               {"expires_in", config_.tokenTtlSeconds},
               {"id", out->id},
               {"first_name", NameOrNull(out->firstName)},
               {"invite_code", out->code},
               {"new_account", out->created}});
}

// Runs one operation for an account that Dispatch has already proven; me is trusted to be its id
// and is used as the owner in every statement.
Reply FriendsService::Authed(const GraphCall& call, const std::string& me) {
  const int64_t now = config_.nowMs();
  // The account whose data a read names: one's own or a friend's. Anyone else, existing or
  // not, gets the same answer.
  auto visible = [&](SqlSession& s, std::string* who) {
    if (call.target == "me" || call.target == me) {
      *who = me;
      return true;
    }
    if (!IsAccountId(call.target) || !AreFriends(s, me, call.target)) return false;
    *who = call.target;
    return true;
  };

  switch (call.op) {
    // Dispatch takes logins before this point; one that got here would end in the 404 below.
    case GraphOp::kLogin:
      break;
    case GraphOp::kLogout:
      // Ends only the session that made the call. The account's other tokens stay valid.
      storage_.WriteAndWait([&](SqlSession& s) { s.Run("DELETE FROM vg_tokens WHERE hash = ?1", {V::Text(call.tokenHash)}); });
      return Success();

    case GraphOp::kGetMe: {
      std::vector<SqlRow> rows;
      storage_.Read([&](SqlSession& s) {
        rows = s.Run("SELECT first_name, invite_code FROM vg_accounts WHERE id = ?1", {V::Text(me)});
      });
      // The token was good but its account row is gone, so the answer is the one for an unknown
      // token.
      if (rows.empty()) return GraphError(401, "bad token");
      json body = {{"id", me}};
      // The id is always sent and the rest only when its bit is set. first_name and name are two
      // labels for the same column.
      if (call.fields & kFieldFirstName) body["first_name"] = NameOrNull(rows[0][0]);
      if (call.fields & kFieldName) body["name"] = NameOrNull(rows[0][0]);
      if (call.fields & kFieldInviteCode) body["invite_code"] = rows[0][1].value_or("");
      return Json(body);
    }

    case GraphOp::kSetMe:
      storage_.WriteAndWait([&](SqlSession& s) {
        s.Run("UPDATE vg_accounts SET first_name = ?2 WHERE id = ?1", {V::Text(me), V::Text(call.firstName)});
      });
      return Success();

    case GraphOp::kGetPicture: {
      bool allowed = false;
      SqlCell picture;
      storage_.Read([&](SqlSession& s) {
        std::string who;
        allowed = visible(s, &who);
        if (!allowed) return;
        auto rows = s.Run("SELECT picture FROM vg_accounts WHERE id = ?1", {V::Text(who)});
        // A NULL picture and a missing row both leave the cell empty and end in the 404. The 403
        // comes first, so a stranger does not learn whether there is a picture.
        if (!rows.empty()) picture = rows[0][0];
      });
      if (!allowed) return GraphError(403, "not a friend");
      if (!picture) return GraphError(404, "no picture");
      Reply r;
      r.contentType = "image/png";
      // A client may go on showing an old picture for up to 60 seconds after a change; "private"
      // keeps it out of shared caches.
      r.cacheControl = "private, max-age=60";
      r.body = std::move(*picture);
      return r;
    }

    case GraphOp::kSetPicture: {
      std::string error;
      // Decoding and encoding finish before the write starts, so the store's writer does not wait
      // for them. What is saved is EncodePng's output, never the upload itself, which is why
      // kGetPicture can always say image/png.
      auto decoded = DecodePicture(call.upload, config_.pictures, &error);
      if (!decoded) return GraphError(400, error);
      std::string png = EncodePng(SquarePicture(*decoded, kPictureSide));
      if (png.empty()) return GraphError(500, "internal");
      storage_.WriteAndWait([&](SqlSession& s) {
        s.Run("UPDATE vg_accounts SET picture = ?2 WHERE id = ?1", {V::Text(me), V::Blob(png)});
      });
      return Success();
    }

    case GraphOp::kGetScores: {
      bool allowed = false;
      std::string who;
      std::vector<SqlRow> rows;
      storage_.Read([&](SqlSession& s) {
        allowed = visible(s, &who);
        if (allowed) rows = s.Run("SELECT score, first_name FROM vg_accounts WHERE id = ?1", {V::Text(who)});
      });
      if (!allowed) return GraphError(403, "not a friend");
      json data = json::array();
      // An account without a score gives an empty list, not an error and not a score of 0.
      if (!rows.empty() && rows[0][0]) {
        data.push_back({{"score", Number(rows[0][0])}, {"user", {{"id", who}, {"name", NameOrDefault(rows[0][1])}}}});
      }
      return Json({{"data", data}});
    }

    case GraphOp::kPostScore:
      // The higher of the stored and the posted score stays.
      storage_.WriteAndWait([&](SqlSession& s) {
        // An equal score changes nothing, so score_at stays at the moment the score was first
        // reached. With 500 stored, posting 500 leaves the row alone and 501 replaces it. Success
        // is sent either way.
        s.Run("UPDATE vg_accounts SET score = ?2, score_at = ?3 WHERE id = ?1 AND (score IS NULL OR score < ?2)",
              {V::Text(me), V::Int(call.score), V::Int(now)});
      });
      return Success();

    case GraphOp::kAppScores: {
      std::vector<SqlRow> rows;
      storage_.Read([&](SqlSession& s) {
        // Lists the caller and their friends, best first; on equal scores the one who got there
        // earlier leads, and the id settles the rest. The CASE returns only whether a picture
        // exists, which avoids loading image bytes for every row.
        rows = s.Run(
            "SELECT a.id, a.first_name, a.score, CASE WHEN a.picture IS NULL THEN 0 ELSE 1 END FROM vg_accounts a "
            "WHERE a.score IS NOT NULL AND (a.id = ?1 OR a.id IN (SELECT b FROM vg_friends WHERE a = ?1)) "
            "ORDER BY a.score DESC, a.score_at, a.id LIMIT ?2",
            {V::Text(me), V::Int(call.limit)});
      });
      json data = json::array();
      for (const auto& row : rows) {
        std::string id = row[0].value_or("");
        json user = {{"id", id}, {"name", NameOrDefault(row[1])}};
        if (row[3] && *row[3] == "1") user["picture"] = PicturePath(id);
        data.push_back({{"score", Number(row[2])}, {"user", std::move(user)}});
      }
      return Json({{"data", data}});
    }

    case GraphOp::kGetFriends: {
      std::vector<SqlRow> rows;
      storage_.Read([&](SqlSession& s) {
        // The 'Player' in the sort must match kDefaultName, so that nameless friends are sorted
        // under the name they are shown with.
        rows = s.Run(
            "SELECT a.id, a.first_name FROM vg_friends f JOIN vg_accounts a ON a.id = f.b WHERE f.a = ?1 "
            "ORDER BY COALESCE(a.first_name, 'Player'), a.id LIMIT ?2",
            {V::Text(me), V::Int(kMaxFriends)});
      });
      json data = json::array();
      for (const auto& row : rows) data.push_back({{"id", row[0].value_or("")}, {"name", NameOrDefault(row[1])}});
      // total_count is the number of rows returned. The query's limit is the same kMaxFriends that
      // kAddFriend enforces.
      return Json({{"data", data}, {"summary", {{"total_count", rows.size()}}}});
    }

    // Serves both asking and accepting. If A sends B's code, a request from A to B is stored and
    // the status is "pending"; when B then sends A's code or A's id, that request is found and
    // both become "friends".
    case GraphOp::kAddFriend: {
      struct Outcome {
        std::optional<Reply> refusal;
        std::string id;
        SqlCell name;
        bool friends = false;
      };
      Outcome out;
      storage_.WriteAndWait([&](SqlSession& s) {
        out = Outcome{};
        std::vector<SqlRow> them;
        if (!call.code.empty()) {
          them = s.Run("SELECT id, first_name FROM vg_accounts WHERE invite_code = ?1", {V::Text(call.code)});
          if (them.empty()) {
            out.refusal = GraphError(404, "unknown code");
            return;
          }
        } else {
          // An id alone cannot start a friendship, only accept a request that id has already sent.
          // A new request needs the invite code.
          if (!HasRequest(s, call.id, me)) {
            out.refusal = GraphError(404, "no request from that id");
            return;
          }
          them = s.Run("SELECT id, first_name FROM vg_accounts WHERE id = ?1", {V::Text(call.id)});
          if (them.empty()) {
            out.refusal = GraphError(404, "no request from that id");
            return;
          }
        }
        out.id = them[0][0].value_or("");
        out.name = them[0][1];
        if (out.id == me) {
          out.refusal = GraphError(400, "own code");
          return;
        }
        // Asking again for an existing friend succeeds without writing anything.
        if (AreFriends(s, me, out.id)) {
          out.friends = true;
          return;
        }
        if (HasRequest(s, out.id, me)) {
          // They asked first: this completes it.
          const char* kFriendCount = "SELECT count(*) FROM vg_friends WHERE a = ?1";
          // Both sides gain a friend, so both must be below the limit; at 1000 on either side the
          // request stays open and the call is refused.
          if (Count(s, kFriendCount, me) >= kMaxFriends || Count(s, kFriendCount, out.id) >= kMaxFriends) {
            out.refusal = GraphError(403, "too many friends");
            return;
          }
          // Clears requests in both directions, so none is left over between two friends.
          s.Run("DELETE FROM vg_friend_requests WHERE (from_id = ?1 AND to_id = ?2) OR (from_id = ?2 AND to_id = ?1)",
                {V::Text(me), V::Text(out.id)});
          // Two rows, one for each direction. AreFriends and the lists look only at column a, so
          // both are needed.
          s.Run("INSERT INTO vg_friends (a, b, since) VALUES (?1, ?2, ?3), (?2, ?1, ?3)",
                {V::Text(me), V::Text(out.id), V::Int(now)});
          out.friends = true;
          return;
        }
        // A repeated request is answered "pending" again. Inserting it would break the table's
        // primary key, and it does not count against the limit below.
        if (HasRequest(s, me, out.id)) return;
        // Only requests still open count: with 100 of them the next is refused, until one is
        // accepted or removed.
        if (Count(s, "SELECT count(*) FROM vg_friend_requests WHERE from_id = ?1", me) >= kMaxOpenRequests) {
          out.refusal = GraphError(403, "too many requests open");
          return;
        }
        s.Run("INSERT INTO vg_friend_requests (from_id, to_id, created_at) VALUES (?1, ?2, ?3)",
              {V::Text(me), V::Text(out.id), V::Int(now)});
      });
      if (out.refusal) return *out.refusal;
      return Json({{"success", true},
                   {"id", out.id},
                   {"name", NameOrDefault(out.name)},
                   {"status", out.friends ? "friends" : "pending"}});
    }

    case GraphOp::kFriendRequests: {
      std::vector<SqlRow> in, outgoing;
      storage_.Read([&](SqlSession& s) {
        in = s.Run(
            "SELECT r.from_id, a.first_name FROM vg_friend_requests r JOIN vg_accounts a ON a.id = r.from_id "
            "WHERE r.to_id = ?1 ORDER BY r.created_at, r.from_id LIMIT ?2",
            {V::Text(me), V::Int(kMaxFriends)});
        outgoing = s.Run(
            "SELECT r.to_id, a.first_name FROM vg_friend_requests r JOIN vg_accounts a ON a.id = r.to_id "
            "WHERE r.from_id = ?1 ORDER BY r.created_at, r.to_id LIMIT ?2",
            {V::Text(me), V::Int(kMaxOpenRequests)});
      });
      json data = json::array();
      for (const auto& row : in) {
        data.push_back({{"id", row[0].value_or("")}, {"name", NameOrDefault(row[1])}, {"direction", "incoming"}});
      }
      for (const auto& row : outgoing) {
        data.push_back({{"id", row[0].value_or("")}, {"name", NameOrDefault(row[1])}, {"direction", "outgoing"}});
      }
      return Json({{"data", data}});
    }

    case GraphOp::kRemoveFriend:
      // Deleting friendship and requests in both directions lets one call end a friendship,
      // decline a request or withdraw one's own. It succeeds even when there was nothing to
      // delete.
      storage_.WriteAndWait([&](SqlSession& s) {
        s.Run("DELETE FROM vg_friends WHERE (a = ?1 AND b = ?2) OR (a = ?2 AND b = ?1)",
              {V::Text(me), V::Text(call.id)});
        s.Run("DELETE FROM vg_friend_requests WHERE (from_id = ?1 AND to_id = ?2) OR (from_id = ?2 AND to_id = ?1)",
              {V::Text(me), V::Text(call.id)});
      });
      return Success();

    case GraphOp::kShare: {
      std::string id;
      storage_.WriteAndWait([&](SqlSession& s) {
        auto rows = s.Run(
            "INSERT INTO vg_shares (account, link, title, description, picture, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6) RETURNING id",
            {V::Text(me), V::Text(call.link), V::Text(call.title), V::Text(call.description), V::Text(call.picture),
             V::Int(now)});
        id = rows.empty() ? "" : rows[0][0].value_or("");
        // Runs after the insert, so the new share counts among the newest 100 and the oldest
        // beyond that go. Ids serve as the measure of age.
        s.Run("DELETE FROM vg_shares WHERE account = ?1 AND id NOT IN "
              "(SELECT id FROM vg_shares WHERE account = ?1 ORDER BY id DESC LIMIT ?2)",
              {V::Text(me), V::Int(kRecordsKept)});
      });
      // The public id joins account and row: share 7 of account 123456789012345 becomes
      // "123456789012345_7".
      return Json({{"id", me + "_" + id}});
    }

    case GraphOp::kAppRequest: {
      std::optional<Reply> refusal;
      std::string id;
      storage_.WriteAndWait([&](SqlSession& s) {
        refusal.reset();
        // Only friends can be invited; one stranger among them and nothing is recorded.
        for (const std::string& to : call.to) {
          // All recipients are checked before the first insert, so a refusal leaves no
          // half-written request behind.
          if (!AreFriends(s, me, to)) {
            refusal = GraphError(403, "not a friend");
            return;
          }
        }
        auto rows = s.Run(
            "INSERT INTO vg_apprequests (from_id, message, title, data, created_at) VALUES (?1, ?2, ?3, ?4, ?5) "
            "RETURNING id",
            {V::Text(me), V::Text(call.message), V::Text(call.title), V::Text(call.data), V::Int(now)});
        // The recipient rows below need this id, so a request without one cannot go on.
        if (rows.empty() || !rows[0][0]) throw StorageError("app request without an id");
        id = *rows[0][0];
        int64_t request = std::stoll(id);
        for (const std::string& to : call.to) {
          // The pair is the table's primary key, so the same recipient twice in one call would
          // fail the insert.
          s.Run("INSERT INTO vg_apprequest_to (request, to_id) VALUES (?1, ?2)", {V::Int(request), V::Text(to)});
        }
        // Recipient rows must go before their requests: this statement finds the outdated ids in
        // vg_apprequests, and once those rows were gone it could no longer tell which recipients
        // belonged to them.
        s.Run("DELETE FROM vg_apprequest_to WHERE request IN (SELECT id FROM vg_apprequests WHERE from_id = ?1 AND "
              "id NOT IN (SELECT id FROM vg_apprequests WHERE from_id = ?1 ORDER BY id DESC LIMIT ?2))",
              {V::Text(me), V::Int(kRecordsKept)});
        s.Run("DELETE FROM vg_apprequests WHERE from_id = ?1 AND id NOT IN "
              "(SELECT id FROM vg_apprequests WHERE from_id = ?1 ORDER BY id DESC LIMIT ?2)",
              {V::Text(me), V::Int(kRecordsKept)});
      });
      if (refusal) return *refusal;
      std::string to;
      for (const std::string& t : call.to) to += (to.empty() ? "" : ",") + t;
      return Json({{"request", id}, {"to", to}});
    }

    case GraphOp::kAppRequestsIn: {
      std::vector<SqlRow> rows;
      storage_.Read([&](SqlSession& s) {
        // The left join keeps a request whose sender's account is gone; the name then falls back
        // to "Player".
        rows = s.Run(
            "SELECT r.id, r.from_id, a.first_name, r.message, r.created_at FROM vg_apprequest_to t "
            "JOIN vg_apprequests r ON r.id = t.request LEFT JOIN vg_accounts a ON a.id = r.from_id "
            "WHERE t.to_id = ?1 ORDER BY r.id DESC LIMIT ?2",
            {V::Text(me), V::Int(kRecordsKept)});
      });
      json data = json::array();
      for (const auto& row : rows) {
        data.push_back({{"id", row[0].value_or("")},
                        {"from", {{"id", row[1].value_or("")}, {"name", NameOrDefault(row[2])}}},
                        {"message", row[3].value_or("")},
                        {"created_time", Number(row[4]) / 1000}});
      }
      return Json({{"data", data}});
    }

    case GraphOp::kPhoto: {
      // The format is tested first, so other picture types are refused without being decoded.
      if (SniffPicture(call.upload) != PictureFormat::kPng) return GraphError(400, "not a PNG");
      std::string error;
      // Decoded only as a check, and the pixels are dropped. The bytes saved are the upload as it
      // came, unlike in kSetPicture.
      if (!DecodePicture(call.upload, config_.pictures, &error)) return GraphError(400, error);
      std::string id;
      storage_.WriteAndWait([&](SqlSession& s) {
        auto rows = s.Run("INSERT INTO vg_photos (account, image, created_at) VALUES (?1, ?2, ?3) RETURNING id",
                          {V::Text(me), V::Blob(call.upload), V::Int(now)});
        id = rows.empty() ? "" : rows[0][0].value_or("");
        // Keeps the newest 10 photos of the account, the one just added included.
        s.Run("DELETE FROM vg_photos WHERE account = ?1 AND id NOT IN "
              "(SELECT id FROM vg_photos WHERE account = ?1 ORDER BY id DESC LIMIT ?2)",
              {V::Text(me), V::Int(kPhotosKept)});
      });
      return Json({{"id", id}});
    }
  }
  // Reached by any operation without a case of its own that returns.
  return GraphError(404, "no such address");
}

}  // namespace velgrim::server
