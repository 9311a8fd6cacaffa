#pragma once
// The run's part of the daily mission and challenge: it counts the mission tokens and the
// challenge letters the hero picks up (events::ItemCollected), shows their progress on the two
// run panels, saves a goal reached and tells the scene (events::MissionCompleted /
// ChallengeCompleted) that its reward is due. One per run scene.
#include <string_view>

#include "engine/core/object.h"

namespace velgrim {

class RunGoals : public vg::Component {
 public:
  void Awake() override;
  // The start of a run (after the guide, at its end): the mission panel with its count and the
  // challenge panel for two seconds, for the goals that are active.
  void ShowMissionsChallenge();

 private:
  void TokenCollected();
  void LetterCollected(std::string_view letter, int index);
  void ShowChallengeForAWhile();
  int challengeShows_ = 0;  // a later showing keeps the panel up its own two seconds
};

}  // namespace velgrim
