#pragma once
// "Missions": the daily mission's dialog. It shows the token to collect and how many in one
// run, the reward, and how many the last run collected; Apply takes the offer on, Cancel drops
// the active mission. What it shows comes from the goals controller.
#include "game/goals/goal_dialog.h"

namespace velgrim {

class MissionsController : public GoalDialog {
 public:
  MissionsController();

  vg::ui::Image* iconRequire = nullptr;  // the token
  vg::ui::Text* numRequire = nullptr;    // "x" and the count
  vg::ui::Image* iconResult = nullptr;   // the reward
  vg::ui::Text* numResult = nullptr;     // "x" and the amount
  vg::ui::Image* progressFill = nullptr; // the last run's share of the count
  vg::ui::Text* textProgress = nullptr;  // "3/10"

 protected:
  void SetValueContent(const std::string& text, int lastRun) override;
};

Screen* BuildMissions(const ScreenPlace& place);

}  // namespace velgrim
