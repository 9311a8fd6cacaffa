#include "game/flow/game_screens.h"

#include "game/economy/economy_screens.h"
#include "game/flow/message_bonus_first.h"
#include "game/flow/message_pause_game.h"
#include "game/flow/message_rate.h"
#include "game/flow/message_save_me.h"
#include "game/flow/message_time_count.h"
#include "game/flow/page_high_score.h"
#include "game/flow/page_run_result.h"
#include "game/goals/goal_screens.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void RegisterRunFlowScreens() {
  using Column = MenuButton::Column;
  RegisterScreen("SaveMe", BuildSaveMe);
  RegisterScreen("Pause", BuildPause);
  RegisterScreen("ResumeCount", BuildResumeCount);
  RegisterScreen("BonusFirst", BuildBonusFirst);
  RegisterScreen("Rate", BuildRate, {Column::dialogs, "ButtonRate", &AllLanguages::menuRate});
  RegisterScreen("NewBest", BuildNewBest);
  RegisterScreen("Leaderboards", BuildRunResult, {Column::pages, "ButtonTopRun", &AllLanguages::menuTopRun});
}

void RegisterGameScreens() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterRunFlowScreens();
  RegisterEconomyScreens();
  RegisterGoalScreens();
  RegisterInterfaceScreens();
  RegisterMediaScreens();
  RegisterSocialScreens();
}

}  // namespace velgrim
