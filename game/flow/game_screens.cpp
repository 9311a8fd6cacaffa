/*
 * Fills the screen catalog by pairing each screen's name with the function that builds it.
 * RegisterGameScreens calls the registration function of each area in turn, and that order also
 * decides the order of the main page's menu buttons.
 */
#include "game/flow/game_screens.h"

#include "game/economy/economy_screens.h"
#include "game/flow/message_bonus_first.h"
#include "game/flow/message_pause_game.h"
#include "game/flow/message_rate.h"
#include "game/flow/message_save_me.h"
#include "game/flow/message_time_count.h"
#include "game/goals/goal_screens.h"
#include "game/online/online_screens.h"
#include "game/scores/score_screens.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void RegisterRunFlowScreens() {
  using Column = MenuButton::Column;
  RegisterScreen("SaveMe", BuildSaveMe);
  RegisterScreen("Pause", BuildPause);
  RegisterScreen("ResumeCount", BuildResumeCount);
  RegisterScreen("BonusFirst", BuildBonusFirst);
  // The third argument asks for a menu button; the four screens above have none.
  RegisterScreen("Rate", BuildRate, {Column::dialogs, "ButtonRate", &AllLanguages::menuRate});
}

void RegisterGameScreens() {
  // The flag lasts for the whole process, so rebuilding the scene adds no second set of entries.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterRunFlowScreens();
  RegisterEconomyScreens();
  RegisterGoalScreens();
  RegisterInterfaceScreens();
  RegisterMediaScreens();
  RegisterOnlineScreens();
  RegisterScoreScreens();
  RegisterSocialScreens();
}

}  // namespace velgrim
