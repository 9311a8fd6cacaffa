#pragma once
// The run's part of the daily mission and challenge: it counts the mission tokens and the
// challenge letters the hero picks up (events::ItemCollected), saves a goal reached, switches
// the two run panels and tells the scene (events::MissionCompleted / ChallengeCompleted) that
// its reward is due. One per run scene.
#include <string_view>

#include "engine/core/object.h"

namespace velgrim {

class RunGoals : public vg::Component {
 public:
  void Awake() override;

 private:
  void TokenCollected();
  void LetterCollected(std::string_view letter, int index);
};

}  // namespace velgrim
