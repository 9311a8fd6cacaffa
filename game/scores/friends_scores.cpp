/*
 * Brings the player's score on the social network up to date, then reads the friends' scores as a
 * board. Start chains three graph requests, each sent from the answer to the one before: read the
 * stored score, post the higher of it and the local best, fetch the friends' scores. A failed
 * request reports nullopt and ends the chain. The callbacks share a flag that the destructor
 * clears, so an answer arriving after the owner has gone does nothing.
 */
#include "game/scores/friends_scores.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "game/services/social_network.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {

// A score as the network sends it: a number within the int range, rounded.
std::optional<int> ScoreOf(const nlohmann::json& entry) {
  auto it = entry.find("score");
  if (it == entry.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  // Checked before rounding, because converting a double outside the int range is undefined.
  if (!std::isfinite(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    return std::nullopt;
  return RoundHalfToEven(v);
}

// Without a space, find gives npos and substr returns the whole name.
std::string FirstWord(const std::string& name) { return name.substr(0, name.find(' ')); }

// Accepts an id sent either as a string or as an integer; a missing member or another kind gives
// an empty string.
std::string TextMember(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  return {};
}

}  // namespace

Board FriendsScores::ScoresToBoard(const std::string& rawReply) {
  Board board;
  nlohmann::json reply;
  if (!ReadGraphJson(rawReply, reply) || !reply.is_object()) return board;
  auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) return board;
  for (const nlohmann::json& entry : *data) {
    if (board.rows.size() >= static_cast<size_t>(ScoreServiceClient::kLimit)) break;
    if (!entry.is_object()) continue;
    auto user = entry.find("user");
    std::optional<int> score = ScoreOf(entry);
    if (user == entry.end() || !user->is_object() || !score) continue;
    BoardRow row;
    // Ranks count the rows kept, not the entries read: if the second of three entries is skipped,
    // the others get 1 and 2.
    row.rank = static_cast<int>(board.rows.size()) + 1;
    row.name = FirstWord(TextMember(*user, "name"));
    row.avatar = TextMember(*user, "id");
    if (row.avatar.empty()) row.avatar = "Null";
    row.value = std::to_string(*score);
    board.rows.push_back(std::move(row));
  }
  return board;
}

// Takes the last row of the reply as the stored score. With 900 stored and a local best of 850.4,
// local is 850 and 900 is returned; with no usable row the local best goes out.
int FriendsScores::ScoreToPost(const std::string& ownScoresReply, float localBest) {
  const int local = RoundHalfToEven(localBest);
  const Board stored = ScoresToBoard(ownScoresReply);
  if (stored.rows.empty()) return local;
  const std::optional<int> old = stored.rows.back().ValueAsInt();
  return old && *old > local ? *old : local;
}

bool FriendsScores::Start(std::function<void(const std::optional<Board>&)> onBoard) {
  SocialNetworkService& network = SocialNetwork();
  if (!network.IsLoggedIn()) return false;
  // The callbacks hold the flag itself and not this object, so they can still test it once the
  // object is destroyed.
  auto alive = alive_;
  auto done = std::make_shared<std::function<void(const std::optional<Board>&)>>(std::move(onBoard));
  auto fail = [alive, done] {
    if (*alive && *done) (*done)(std::nullopt);
  };
  // Check the stored score, keep the higher one, then read the friends'.
  network.GraphRequest(graph::UserScores(network.CurrentUserId()), GraphMethod::Get, {},
                       [alive, done, fail](const GraphResult& own) {
    if (!*alive) return;
    if (!own.ok()) return fail();
    GraphForm form;
    // The post is sent even when the stored score is the higher one; it then repeats that score.
    form.fields.emplace_back("score", std::to_string(ScoreToPost(own.rawText, Modules::totalScore)));
    SocialNetwork().GraphRequest(graph::kPostMyScore, GraphMethod::Post, form,
                                 [alive, done, fail](const GraphResult& posted) {
      if (!*alive) return;
      if (!posted.ok()) return fail();
      SocialNetwork().GraphRequest(graph::kFriendsScores, GraphMethod::Get, {},
                                   [alive, done, fail](const GraphResult& friends) {
        if (!*alive) return;
        if (!friends.ok()) return fail();
        if (*done) (*done)(ScoresToBoard(friends.rawText));
      });
    });
  });
  return true;
}

}  // namespace velgrim
