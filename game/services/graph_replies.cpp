/*
 * Turns reply text from the friends service into small structs and strings. Each parser goes
 * through ReadObject first, so text that is no JSON object ends in an empty answer, and then picks
 * members with Text, which makes missing or oddly typed values empty. The two list parsers share
 * ForEachEntry and only supply the step that builds one entry. Nothing is kept between calls.
 */
#include "game/services/graph_replies.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "game/services/social_network.h"

namespace velgrim {

namespace {

// An integer becomes decimal text, so an id sent as 42 or "42" reads the same. The type is tested
// before get, which would throw on a mismatch.
std::string Text(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return {};
}

bool IsHex64(const std::string& s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The reply, when it is a JSON object.
bool ReadObject(const std::string& body, nlohmann::json& out) { return ReadGraphJson(body, out) && out.is_object(); }

// Each object of the reply's "data" list, in order.
template <class Step>
void ForEachEntry(const std::string& body, Step step) {
  // The entries are references into this local reply, so a step must copy what it keeps.
  nlohmann::json reply;
  if (!ReadObject(body, reply)) return;
  auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) return;
  for (const nlohmann::json& entry : *data)
    if (entry.is_object()) step(entry);
}

}  // namespace

std::string GraphErrorMessage(const std::string& body) {
  nlohmann::json reply;
  if (!ReadObject(body, reply)) return {};
  auto error = reply.find("error");
  if (error == reply.end() || !error->is_object()) return {};
  return Text(*error, "message");
}

std::optional<GraphLogin> ParseGraphLogin(const std::string& body) {
  nlohmann::json reply;
  if (!ReadObject(body, reply)) return std::nullopt;
  GraphLogin login;
  login.token = Text(reply, "access_token");
  login.id = Text(reply, "id");
  login.inviteCode = Text(reply, "invite_code");
  login.firstName = Text(reply, "first_name");
  if (!IsHex64(login.token) || login.id.empty()) return std::nullopt;
  // Without a numeric lifetime expiresIn stays 0, so the token counts as run out at once and the
  // next Send logs in first.
  auto expires = reply.find("expires_in");
  if (expires != reply.end() && expires->is_number()) login.expiresIn = std::max(0.0, expires->get<double>());
  return login;
}

std::vector<FriendEntry> ParseFriends(const std::string& body) {
  std::vector<FriendEntry> out;
  ForEachEntry(body, [&](const nlohmann::json& entry) {
    FriendEntry f{Text(entry, "id"), Text(entry, "name")};
    if (!f.id.empty()) out.push_back(std::move(f));
  });
  return out;
}

std::vector<FriendRequestEntry> ParseFriendRequests(const std::string& body) {
  std::vector<FriendRequestEntry> out;
  ForEachEntry(body, [&](const nlohmann::json& entry) {
    // A missing or different direction counts as a request this player sent.
    FriendRequestEntry r{Text(entry, "id"), Text(entry, "name"), Text(entry, "direction") == "incoming"};
    if (!r.id.empty()) out.push_back(std::move(r));
  });
  return out;
}

FriendAnswer ParseFriendAnswer(const std::string& body) {
  FriendAnswer a;
  nlohmann::json reply;
  if (!ReadObject(body, reply)) return a;
  a.name = Text(reply, "name");
  a.friends = Text(reply, "status") == "friends";
  return a;
}

std::string ParseFirstName(const std::string& body) {
  nlohmann::json reply;
  if (!ReadObject(body, reply)) return {};
  return Text(reply, "first_name");
}

int CountInvitedIds(const std::string& body) {
  nlohmann::json reply;
  if (!ReadObject(body, reply)) return 0;
  auto to = reply.find("to");
  if (to == reply.end() || !to->is_string()) return 0;
  const std::string& ids = to->get_ref<const std::string&>();
  if (ids.empty()) return 0;
  // "3,7,9" has two commas and gives 3; the empty text was handled above because it would give 1.
  return static_cast<int>(std::count(ids.begin(), ids.end(), ',')) + 1;
}

}  // namespace velgrim
