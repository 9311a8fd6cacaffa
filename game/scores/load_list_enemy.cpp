#include "game/scores/load_list_enemy.h"

#include "game/core/game_events.h"
#include "game/scores/board_list.h"
#include "game/services/social_network.h"
#include "game/state/modules.h"

namespace velgrim {

void LoadListEnemy::Awake() {
  Listen<events::RunReset>([this](const events::RunReset&) { CallStart(); });
}

void LoadListEnemy::FillRivalLists(const Board& board, float best) {
  const int own = FindOwnRow(board, OwnRowOnScoreBoard());
  for (size_t i = 0; i < board.rows.size(); ++i) {
    const BoardRow& row = board.rows[i];
    const std::optional<int> value = row.ValueAsInt();
    if (!value) return;  // the rest of the reply is not trusted
    // The player is not a rival of their own.
    if (static_cast<int>(i) == own || best > static_cast<float>(*value)) continue;
    Modules::fbNameEnemy.push_back(row.name);
    Modules::fbHighScore.push_back(static_cast<float>(*value));
    Modules::fbAvatarEnemy.push_back(row.avatar);
  }
}

void LoadListEnemy::CallStart() {
  // A reply or a retry of an earlier reset must not fill the lists of this run.
  const uint64_t generation = ++generation_;
  CancelInvoke();
  Modules::fbAvatarEnemy.clear();
  Modules::fbNameEnemy.clear();
  Modules::fbHighScore.clear();
  if (Modules::countryEnemy == 1) {
    scores.StartPostAndCheck(*this, [this, generation] {
      StartRoutine(scores.GetScoreCountry([this, generation](const std::optional<Board>& board) {
        if (generation != generation_ || !board) return;
        ++boardsTaken_;
        FillRivalLists(*board, Modules::totalScore);
      }));
    });
    return;
  }
  StartFriends(generation);
}

void LoadListEnemy::StartFriends(uint64_t generation) {
  // Until the player logs in, look again every second.
  const bool started = friends_.Start([this, generation](const std::optional<Board>& board) {
    if (generation != generation_ || !board || Modules::countryEnemy == 1) return;
    ++boardsTaken_;
    const std::string self = SocialNetwork().CurrentUserId();
    for (const BoardRow& row : board->rows) {
      const std::optional<int> value = row.ValueAsInt();
      if (!value || row.avatar == self || Modules::totalScore > static_cast<float>(*value)) continue;
      Modules::fbNameEnemy.push_back(row.name);
      Modules::fbHighScore.push_back(static_cast<float>(*value));
      // The friend's picture on the network (downloaded through the network's own requests).
      Modules::fbAvatarEnemy.push_back(graph::PictureAddress(row.avatar));
    }
  });
  if (!started) Invoke(1, [this, generation] {
    if (generation == generation_) StartFriends(generation);
  });
}

}  // namespace velgrim
