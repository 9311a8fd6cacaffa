/*
 * Turns an HTTP request into a GraphCall with checked fields, or into a JSON refusal. ParseGraph
 * looks the path and method up in a route table, then checks the token, the query and the body in
 * that order, and the first failure ends the work. The helpers that return an optional Reply use
 * it for the refusal, so nullopt means success. Tokens are checked for form and hashed here, not
 * looked up. When a refusal is set, the call may be partly filled and must not be used.
 */
#include "server/graph.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "server/field_rules.h"
#include "server/form.h"
#include "server/multipart.h"
#include "server/sha256.h"

namespace velgrim::server {
namespace {

constexpr size_t kTokenHex = 64;
constexpr size_t kMaxTargetBytes = 64;
constexpr int kMaxScoresRows = 30;
constexpr size_t kMaxTitleBytes = 256;
constexpr size_t kMaxDescriptionBytes = 2048;
constexpr size_t kMaxMessageBytes = 1024;
constexpr size_t kMaxDataBytes = 1024;

struct Route {
  std::string_view pattern;  // segments; "*" stands for me or an id
  std::string_view method;   // GET (HEAD too) or POST
  GraphOp op;
};

constexpr Route kRoutes[] = {
    {"login", "POST", GraphOp::kLogin},
    {"logout", "POST", GraphOp::kLogout},
    {"me", "GET", GraphOp::kGetMe},
    {"me", "POST", GraphOp::kSetMe},
    {"me/picture", "POST", GraphOp::kSetPicture},
    {"*/picture", "GET", GraphOp::kGetPicture},
    {"me/scores", "POST", GraphOp::kPostScore},
    {"*/scores", "GET", GraphOp::kGetScores},
    {"app/scores", "GET", GraphOp::kAppScores},
    {"me/friends", "GET", GraphOp::kGetFriends},
    {"me/friends", "POST", GraphOp::kAddFriend},
    {"me/friends/remove", "POST", GraphOp::kRemoveFriend},
    {"me/friendrequests", "GET", GraphOp::kFriendRequests},
    {"me/shares", "POST", GraphOp::kShare},
    {"me/apprequests", "GET", GraphOp::kAppRequestsIn},
    {"me/apprequests", "POST", GraphOp::kAppRequest},
    {"me/photos", "POST", GraphOp::kPhoto},
};

// `path` against a pattern; the "*" segment (if any) goes to `target`.
bool Matches(std::string_view pattern, std::string_view path, std::string_view* target) {
  for (;;) {
    size_t ps = pattern.find('/'), xs = path.find('/');
    std::string_view p = pattern.substr(0, ps), x = path.substr(0, xs);
    if (p == "*") {
      if (x.empty() || x.size() > kMaxTargetBytes || x == "app") return false;
      *target = x;
    } else if (p != x) {
      return false;
    }
    // Both sides must run out of segments together. A trailing slash counts as one more, empty
    // segment, so "me/" does not match "me".
    if (ps == std::string_view::npos || xs == std::string_view::npos) {
      return ps == std::string_view::npos && xs == std::string_view::npos;
    }
    pattern.remove_prefix(ps + 1);
    path.remove_prefix(xs + 1);
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "Bearer " + 64 hex digits; the hash of the token (lower-cased), or a refusal.
std::optional<Reply> TokenHash(std::string_view header, std::string* hash) {
  header = Trim(header);
  if (header.empty()) return GraphError(401, "missing token");
  constexpr std::string_view kScheme = "bearer ";
  std::string scheme(header.substr(0, kScheme.size()));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  // kScheme ends in a space, so a bare "Bearer" is refused here. Equality also proves the header
  // has at least those seven characters, without which the substr below would throw.
  if (scheme != kScheme) return GraphError(401, "bad token");
  std::string token(Trim(header.substr(kScheme.size())));
  if (token.size() != kTokenHex ||
      !std::all_of(token.begin(), token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return GraphError(401, "bad token");
  }
  // Upper and lower case spellings of one token must give the same hash.
  std::transform(token.begin(), token.end(), token.begin(), [](unsigned char c) { return std::tolower(c); });
  *hash = Sha256Hex(token);
  return std::nullopt;
}

// Without a "fields" parameter *fields keeps the caller's default. With one, the id is always
// included and the rest is only what was named: "name,invite_code" gives 1 | 4 | 8 = 13.
std::optional<Reply> MeFields(const Form& query, unsigned* fields) {
  if (!HasField(query, "fields")) return std::nullopt;
  unsigned out = kFieldId;
  std::string_view list = FormValue(query, "fields");
  // The <= lets an empty last piece through to be refused: for "id," the second turn starts at pos
  // 3, equal to the size, and finds an empty name. After the last piece pos is size + 1, which
  // ends the loop.
  for (size_t pos = 0; pos <= list.size();) {
    size_t comma = std::min(list.find(',', pos), list.size());
    std::string_view f = Trim(list.substr(pos, comma - pos));
    if (f == "id") {
      out |= kFieldId;
    } else if (f == "first_name") {
      out |= kFieldFirstName;
    } else if (f == "name") {
      out |= kFieldName;
    } else if (f == "invite_code") {
      out |= kFieldInviteCode;
    } else {
      return GraphError(400, "bad fields");
    }
    pos = comma + 1;
  }
  *fields = out;
  return std::nullopt;
}

// "score,user.limit(30)": the row count from user.limit(N).
std::optional<Reply> ScoreFields(const Form& query, int* limit) {
  if (!HasField(query, "fields")) return std::nullopt;
  std::string_view list = FormValue(query, "fields");
  for (size_t pos = 0; pos <= list.size();) {
    size_t comma = std::min(list.find(',', pos), list.size());
    std::string_view f = Trim(list.substr(pos, comma - pos));
    pos = comma + 1;
    if (f == "score" || f == "user" || f == "application") continue;
    constexpr std::string_view kLimit = "user.limit(";
    // The prefix has 11 characters, so "user.limit(30)" with 14 leaves 14 - 11 - 1 = 2 for the
    // number. The length test requires at least one character between the brackets. A count
    // outside 1 to 30 is refused, not clamped, and if several limits are given the last one holds.
    if (f.substr(0, kLimit.size()) == kLimit && f.size() > kLimit.size() + 1 && f.back() == ')') {
      auto n = Digits(f.substr(kLimit.size(), f.size() - kLimit.size() - 1), 4);
      if (n && *n >= 1 && *n <= kMaxScoresRows) {
        *limit = static_cast<int>(*n);
        continue;
      }
    }
    return GraphError(400, "bad fields");
  }
  return std::nullopt;
}

// The limit counts bytes, so text with multi-byte characters reaches it sooner. *out is untouched
// on refusal.
std::optional<Reply> Bounded(const Form& f, std::string_view name, size_t maxBytes, std::string* out) {
  std::string_view v = FormValue(f, name);
  if (v.size() > maxBytes) return GraphError(400, "field " + std::string(name) + " too long");
  out->assign(v);
  return std::nullopt;
}

// Fills the fields of `call` that belong to call.op, which must be set already. Values are stored
// as they pass, so a later refusal leaves the earlier ones in place.
std::optional<Reply> ParseBody(const Request& req, GraphCall& call, const GraphLimits& limits) {
  bool upload = call.op == GraphOp::kSetPicture || call.op == GraphOp::kPhoto;
  if (upload) {
    auto boundary = MultipartBoundary(req.contentType);
    if (!boundary) return GraphError(415, "send multipart/form-data");
    std::string error;
    auto parts = ParseMultipart(req.body, *boundary, MultipartLimits{}, &error);
    if (!parts) return GraphError(400, error);
    auto image = std::find_if(parts->begin(), parts->end(), [](const MultipartPart& p) { return p.name == "image"; });
    if (image == parts->end()) return GraphError(400, "missing image");
    // Two images are refused rather than one being picked silently; parts with other names are
    // ignored.
    if (std::count_if(parts->begin(), parts->end(), [](const MultipartPart& p) { return p.name == "image"; }) > 1) {
      return GraphError(400, "field image repeated");
    }
    call.upload.assign(image->data);
    return std::nullopt;
  }
  if (req.method != "POST") return std::nullopt;
  // This holds for each POST that is not an upload, including logout, whose form is parsed
  // although no field is read from it.
  if (!IsUrlEncodedType(req.contentType)) return GraphError(415, "send an URL-encoded form");
  std::string error;
  auto form = ParseForm(req.body, FormLimits{}, &error);
  if (!form) return GraphError(400, error);
  const Form& f = *form;
  // Tests presence only; an empty value goes on to the check that follows each use.
  auto missing = [&f](std::string_view name) -> std::optional<Reply> {
    if (HasField(f, name)) return std::nullopt;
    return GraphError(400, "missing " + std::string(name));
  };
  switch (call.op) {
    case GraphOp::kLogin: {
      if (auto r = missing("idUser")) return r;
      if (!IsDeviceId(FormValue(f, "idUser"))) return GraphError(400, "bad idUser");
      if (auto r = missing("secret")) return r;
      auto secret = DeviceSecret(FormValue(f, "secret"));
      if (!secret) return GraphError(400, "secret must be 32 to 128 hex digits");
      call.idUser = FormValue(f, "idUser");
      // Only the hash of the secret enters the call, never the secret itself.
      call.secretHash = Sha256Hex(*secret);
      return std::nullopt;
    }
    case GraphOp::kSetMe: {
      if (auto r = missing("first_name")) return r;
      std::string_view name = Trim(FormValue(f, "first_name"));
      if (!IsDisplayName(name) || name == "Null") return GraphError(400, "bad first_name");
      call.firstName = name;
      return std::nullopt;
    }
    case GraphOp::kPostScore: {
      if (auto r = missing("score")) return r;
      auto score = Digits(FormValue(f, "score"));
      if (!score) return GraphError(400, "bad score");
      // The limit itself is still accepted: with the default, 10000000 passes and 10000001 does
      // not.
      if (*score > limits.maxScore) return GraphError(400, "score above the limit");
      call.score = *score;
      return std::nullopt;
    }
    case GraphOp::kAddFriend: {
      // Equal answers mean both fields or neither, so exactly one of them must be present.
      if (HasField(f, "code") == HasField(f, "id")) return GraphError(400, "missing code");
      if (HasField(f, "code")) {
        auto code = NormalInviteCode(FormValue(f, "code"));
        if (!code) return GraphError(400, "bad code");
        call.code = *code;
      } else {
        if (!IsAccountId(FormValue(f, "id"))) return GraphError(400, "bad id");
        call.id = FormValue(f, "id");
      }
      return std::nullopt;
    }
    case GraphOp::kRemoveFriend:
      if (auto r = missing("id")) return r;
      if (!IsAccountId(FormValue(f, "id"))) return GraphError(400, "bad id");
      call.id = FormValue(f, "id");
      return std::nullopt;
    case GraphOp::kShare: {
      if (auto r = missing("link")) return r;
      if (!IsWebAddress(FormValue(f, "link"))) return GraphError(400, "bad link");
      call.link = FormValue(f, "link");
      if (HasField(f, "picture")) {
        if (!IsWebAddress(FormValue(f, "picture"))) return GraphError(400, "bad picture address");
        call.picture = FormValue(f, "picture");
      }
      if (auto r = Bounded(f, "title", kMaxTitleBytes, &call.title)) return r;
      return Bounded(f, "description", kMaxDescriptionBytes, &call.description);
    }
    case GraphOp::kAppRequest: {
      if (auto r = missing("to")) return r;
      std::string_view list = FormValue(f, "to");
      for (size_t pos = 0; pos <= list.size();) {
        size_t comma = std::min(list.find(',', pos), list.size());
        std::string_view id = list.substr(pos, comma - pos);
        pos = comma + 1;
        // Ids are not trimmed, so a space after a comma makes the list invalid, and so does an
        // empty list.
        if (!IsAccountId(id)) return GraphError(400, "bad to");
        // Tested before the insertion, so 100 recipients pass and the next is refused. The cap
        // also keeps the linear search for duplicates short.
        if (call.to.size() >= kMaxRecipients) return GraphError(400, "too many recipients");
        if (std::find(call.to.begin(), call.to.end(), id) != call.to.end()) {
          return GraphError(400, "repeated recipient");
        }
        call.to.emplace_back(id);
      }
      if (auto r = Bounded(f, "message", kMaxMessageBytes, &call.message)) return r;
      if (auto r = Bounded(f, "title", kMaxTitleBytes, &call.title)) return r;
      return Bounded(f, "data", kMaxDataBytes, &call.data);
    }
    default:
      return std::nullopt;  // the others take no form
  }
}

}  // namespace

Reply GraphError(int status, std::string_view message) {
  Reply r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  nlohmann::json body = {{"error",
                          {{"message", message},
                           {"type", status == 401 ? "OAuthException" : "GraphMethodException"},
                           {"code", status}}}};
  // The message can quote request text. With the default handler dump throws on invalid UTF-8;
  // this one puts replacement characters in its place.
  r.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  r.note = "refused: " + std::string(message);
  return r;
}

bool IsAccountId(std::string_view id) {
  return id.size() == 15 && id[0] >= '1' && id[0] <= '9' &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "abcd-efgh" becomes "ABCDEFGH". I, O, 0 and 1 are not in the alphabet and are refused, not
// mapped to similar characters. The length test before the loop bounds the work on long input.
std::optional<std::string> NormalInviteCode(std::string_view typed) {
  if (typed.size() > 32) return std::nullopt;
  std::string code;
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (kInviteAlphabet.find(u) == std::string_view::npos) return std::nullopt;
    code.push_back(u);
  }
  if (code.size() != kInviteCodeChars) return std::nullopt;
  return code;
}

// Looks at the path alone, so a GET of me/picture is true as well. The two paths must stay in step
// with the upload operations in ParseBody.
bool IsGraphUpload(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  path = path.substr(0, path.find('?'));
  return path == "me/picture" || path == "me/photos";
}

GraphParse ParseGraph(const Request& req, std::string_view path, std::string_view query, const GraphLimits& limits) {
  GraphParse out;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  bool get = req.method == "GET" || req.method == "HEAD";
  bool known = false;
  std::string allow;
  const Route* route = nullptr;
  std::string_view target = "me";
  for (const Route& r : kRoutes) {
    // Fresh for each row, since a failed match may have written to it. Rows without "*" leave it
    // at "me".
    std::string_view t = "me";
    if (!Matches(r.pattern, path, &t)) continue;
    known = true;
    allow += allow.empty() ? "" : ", ";
    allow += r.method == "GET" ? "GET, HEAD" : "POST";
    // PUT or DELETE also make `get` false and would pass the first half on a POST row; the second
    // half keeps them out.
    if ((r.method == "GET") == get && (get || req.method == "POST")) {
      route = &r;
      target = t;
      break;
    }
  }
  if (!known) {
    out.refusal = GraphError(404, "no such address");
    return out;
  }
  // The path exists but not for this method. No row ended the loop, so `allow` lists every method
  // the path takes: DELETE on me/friends gives "GET, HEAD, POST".
  if (!route) {
    bool canGet = allow.find("GET") != std::string::npos, canPost = allow.find("POST") != std::string::npos;
    Reply r = GraphError(405, canGet && canPost ? "use GET or POST" : canGet ? "use GET" : "use POST");
    r.allow = allow;
    out.refusal = std::move(r);
    return out;
  }
  GraphCall& call = out.call;
  call.op = route->op;
  call.target = target;
  // Login is the one call without a token, and its tokenHash stays empty. For the others this
  // comes before query and body, so a request without a well-formed token learns nothing about its
  // other errors.
  if (call.op != GraphOp::kLogin) {
    if (auto r = TokenHash(req.authorization, &call.tokenHash)) {
      out.refusal = std::move(r);
      return out;
    }
  }
  std::string error;
  // Parsed for every operation, so a malformed query is refused even where no parameter is read.
  auto q = ParseForm(query, FormLimits{}, &error);
  if (!q) {
    out.refusal = GraphError(400, error);
    return out;
  }
  if (call.op == GraphOp::kGetMe) out.refusal = MeFields(*q, &call.fields);
  if (call.op == GraphOp::kAppScores) out.refusal = ScoreFields(*q, &call.limit);
  // A refusal from the query must not be overwritten by the body's result, which is nullopt on
  // success.
  if (!out.refusal) out.refusal = ParseBody(req, call, limits);
  return out;
}

}  // namespace velgrim::server
