/*
 * Builds the SQL that creates the friends service's tables and indexes for a given database
 * dialect. One template holds the statements, with markers such as @INT@ where the dialects
 * differ, and FriendsSchema copies it while putting the dialect's own text in their place.
 */
#include "server/friends_schema.h"

namespace velgrim::server {
namespace {

// Each statement says IF NOT EXISTS, so running the script again leaves existing tables as they
// are, and a column added here does not reach them. An "@" may appear only as part of a marker.
constexpr std::string_view kTemplate = R"sql(
CREATE TABLE IF NOT EXISTS vg_accounts (
  id          TEXT PRIMARY KEY,
  id_user     TEXT NOT NULL UNIQUE,
  secret_hash TEXT NOT NULL,
  first_name  TEXT,
  invite_code TEXT NOT NULL UNIQUE,
  picture     @BLOB@,
  score       @INT@,
  score_at    @INT@,
  created_at  @INT@ NOT NULL
);
CREATE INDEX IF NOT EXISTS vg_accounts_by_score ON vg_accounts(score DESC, score_at, id) WHERE score IS NOT NULL;
CREATE TABLE IF NOT EXISTS vg_tokens (
  hash       TEXT PRIMARY KEY,
  account    TEXT NOT NULL,
  expires_at @INT@ NOT NULL,
  created_at @INT@ NOT NULL
)@KEYED@;
CREATE INDEX IF NOT EXISTS vg_tokens_by_account ON vg_tokens(account, created_at);
CREATE TABLE IF NOT EXISTS vg_friends (
  a     TEXT NOT NULL,
  b     TEXT NOT NULL,
  since @INT@ NOT NULL,
  PRIMARY KEY (a, b)
)@KEYED@;
CREATE TABLE IF NOT EXISTS vg_friend_requests (
  from_id    TEXT NOT NULL,
  to_id      TEXT NOT NULL,
  created_at @INT@ NOT NULL,
  PRIMARY KEY (from_id, to_id)
)@KEYED@;
CREATE INDEX IF NOT EXISTS vg_friend_requests_to ON vg_friend_requests(to_id, from_id);
CREATE TABLE IF NOT EXISTS vg_shares (
  id          @SERIAL@,
  account     TEXT NOT NULL,
  link        TEXT NOT NULL,
  title       TEXT NOT NULL,
  description TEXT NOT NULL,
  picture     TEXT NOT NULL,
  created_at  @INT@ NOT NULL
);
CREATE INDEX IF NOT EXISTS vg_shares_by_account ON vg_shares(account, id);
CREATE TABLE IF NOT EXISTS vg_apprequests (
  id         @SERIAL@,
  from_id    TEXT NOT NULL,
  message    TEXT NOT NULL,
  title      TEXT NOT NULL,
  data       TEXT NOT NULL,
  created_at @INT@ NOT NULL
);
CREATE INDEX IF NOT EXISTS vg_apprequests_by_sender ON vg_apprequests(from_id, id);
CREATE TABLE IF NOT EXISTS vg_apprequest_to (
  request @INT@ NOT NULL,
  to_id   TEXT NOT NULL,
  PRIMARY KEY (request, to_id)
)@KEYED@;
CREATE INDEX IF NOT EXISTS vg_apprequest_to_by_friend ON vg_apprequest_to(to_id, request);
CREATE TABLE IF NOT EXISTS vg_photos (
  id         @SERIAL@,
  account    TEXT NOT NULL,
  image      @BLOB@ NOT NULL,
  created_at @INT@ NOT NULL
);
CREATE INDEX IF NOT EXISTS vg_photos_by_account ON vg_photos(account, id);
)sql";

}  // namespace

std::string FriendsSchema(const SqlDialect& d) {
  std::string out;
  std::string_view t = kTemplate;
  while (!t.empty()) {
    // No marker left: the rest is copied as it is and the loop ends.
    size_t at = t.find('@');
    if (at == std::string_view::npos) {
      out += t;
      break;
    }
    out += t.substr(0, at);
    // The closing "@" is taken for granted, so markers must be complete.
    size_t end = t.find('@', at + 1);
    std::string_view name = t.substr(at + 1, end - at - 1);
    // Any name other than the first three is treated as KEYED, so a misspelt marker would get the
    // table suffix without an error.
    out += name == "INT" ? d.integer : name == "BLOB" ? d.blob : name == "SERIAL" ? d.serialKey : d.keyedTable;
    // Goes on behind the closing "@": for "score @INT@," the output gets "score ", then d.integer,
    // and the next round starts at the comma.
    t.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace velgrim::server
