/*
 * Hands the screen catalog a builder function and a main page button for each goal dialog. No
 * dialog is built here, and each caption goes in by address, not as finished text.
 */
#include "game/goals/goal_screens.h"

#include "game/goals/challenge_controller.h"
#include "game/goals/missions_controller.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void RegisterGoalScreens() {
  using Column = MenuButton::Column;
  RegisterScreen("Missions", BuildMissions, {Column::dialogs, "ButtonMissions", &AllLanguages::menuMissions});
  RegisterScreen("Challenges", BuildChallenges, {Column::dialogs, "ButtonChallenge", &AllLanguages::menuChallenge});
}

}  // namespace velgrim
