#pragma once
// The friends service's addresses (graph paths under {prefix}graph/): what a request asks for,
// checked as far as that can be done without the store. The fuzz target drives this alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/service_types.h"

namespace velgrim::server {

enum class GraphOp {
  kLogin,
  kLogout,
  kGetMe,
  kSetMe,
  kGetPicture,   // target: me or an id
  kSetPicture,
  kGetScores,    // target: me or an id
  kPostScore,
  kAppScores,
  kGetFriends,
  kAddFriend,    // by code or by id
  kFriendRequests,
  kRemoveFriend,
  kShare,
  kAppRequest,
  kAppRequestsIn,
  kPhoto,
};

// Fields of /me a client may ask for.
enum MeField : unsigned { kFieldId = 1, kFieldFirstName = 2, kFieldName = 4, kFieldInviteCode = 8 };

struct GraphCall {
  GraphOp op = GraphOp::kGetMe;
  std::string tokenHash;   // SHA-256 (hex) of the bearer token; empty for the login
  std::string target;      // "me" or what stood in the id's place (any text of at most 64 bytes)
  std::string idUser;      // login
  std::string secretHash;  // login
  unsigned fields = kFieldId | kFieldFirstName;
  std::string firstName;
  int64_t score = 0;
  int limit = 30;
  std::string code;        // add friend: normalised invite code
  std::string id;          // add or remove friend: an account id
  std::string link, title, description, picture;  // share
  std::vector<std::string> to;                    // app request
  std::string message, data;                      // app request (title above)
  std::string upload;                             // picture or photo file bytes
};

struct GraphLimits {
  int64_t maxScore = 10'000'000;
};

// A refusal, or the call.
struct GraphParse {
  std::optional<Reply> refusal;
  GraphCall call;
};

// `path` is what follows "{prefix}graph/", `query` what follows "?".
GraphParse ParseGraph(const Request& req, std::string_view path, std::string_view query, const GraphLimits& limits);

// Addresses whose body is an upload, so may be larger than a form.
bool IsGraphUpload(std::string_view path);

// The graph API's error body: {"error":{"message":…,"type":…,"code":STATUS}}.
Reply GraphError(int status, std::string_view message);

// Account ids: 15 decimal digits, the first not 0.
bool IsAccountId(std::string_view id);
// An invite code as typed (case, spaces and '-' ignored) in its stored form; nullopt if it cannot be one.
std::optional<std::string> NormalInviteCode(std::string_view typed);
inline constexpr std::string_view kInviteAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr size_t kInviteCodeChars = 8;
inline constexpr size_t kMaxRecipients = 100;

}  // namespace velgrim::server
