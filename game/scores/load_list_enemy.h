#pragma once
// LoadListEnemy: the rival loader. At every run reset it starts the rival lists of the record
// (fbNameEnemy, fbAvatarEnemy, fbHighScore) afresh and fills them with the players whose best
// is at or above the player's own, best first, so the last entry is the next one to pass:
// from the country board of the score server (after its own score post is accepted) or, by
// the countryEnemy setting, from the player's friends on the social network.
//
// It sits on the resource holder of the loading scene, which lives on in the main scene, and
// hears the run reset there (events::RunReset).
#include <cstdint>

#include "engine/core/object.h"
#include "game/scores/friends_scores.h"
#include "game/scores/score_service_client.h"

namespace velgrim {

class LoadListEnemy : public vg::Component {
 public:
  ScoreServiceClient scores;

  // Called by the run reset, before every run.
  void CallStart();

  // The rival lists from a board, best first: every row at or above `best` (the player's
  // own row left out), until a row whose value is not an integer.
  static void FillRivalLists(const Board& board, float best);

  // Replies taken into the rival lists since the program started (tests, the state dump).
  int boardsTaken() const { return boardsTaken_; }

  void Awake() override;

 private:
  void StartFriends(uint64_t generation);
  FriendsScores friends_;
  uint64_t generation_ = 0;
  int boardsTaken_ = 0;
};

}  // namespace velgrim
