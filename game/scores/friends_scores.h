#pragma once
// The friends' scores through the social network (game/services/social_network.h), for the
// friends board of the leaderboards page and the friend rivals of a run: first the player's
// best kept on the network (the higher of the stored one and the local one), then the friends'
// scores as board rows, in the order the network sends them.
//
// The steps answer from the adapter's pump, on the main loop. An exchange whose owner has gone
// (the object destroyed) ends silently.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/scores/score_service_client.h"

namespace velgrim {

class FriendsScores {
 public:
  FriendsScores() = default;
  FriendsScores(const FriendsScores&) = delete;
  FriendsScores& operator=(const FriendsScores&) = delete;
  ~FriendsScores() { *alive_ = false; }

  // Starts the exchange when logged in; false (nothing asked) while logged out. onBoard gets
  // the friends' rows (name: the first word of the friend's name; avatar: the friend's user id
  // on the network; value: the score), or nullopt when a graph request failed.
  bool Start(std::function<void(const std::optional<Board>&)> onBoard);

  // The rows of a score reply: its "data" entries with a numeric "score" and a "user" object;
  // other entries are skipped, and a reply that is no JSON object, or has no "data", gives none.
  static Board ScoresToBoard(const std::string& rawReply);
  // The score to keep on the network: the local best rounded, unless the stored one is higher.
  static int ScoreToPost(const std::string& ownScoresReply, float localBest);

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velgrim
