#pragma once
// "Challenges": the daily challenge's dialog. It shows the word to spell by picking up its
// letters in order in one run (the letters the last run collected in yellow) and the reward
// with its range; Apply takes the offer on, Cancel drops the active challenge.
#include <vector>

#include "game/goals/goal_dialog.h"

namespace velgrim {

class ChallengeController : public GoalDialog {
 public:
  ChallengeController();

  vg::Object* textValueText = nullptr;   // the word, one tile per letter
  std::vector<vg::Object*> letterTiles;  // as many as the longest word
  vg::ui::Image* iconResult = nullptr;
  vg::ui::Text* numResult = nullptr;     // "x" and the range

 protected:
  void SetValueContent(const std::string& text, int lastRun) override;
};

Screen* BuildChallenges(const ScreenPlace& place);

}  // namespace velgrim
