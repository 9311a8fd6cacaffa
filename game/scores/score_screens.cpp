/*
 * Registers the two score pages by name with their build functions; only the boards page also gets
 * a button in the menu.
 */
#include "game/scores/score_screens.h"

#include "game/scores/page_achievement.h"
#include "game/scores/page_high_score.h"
#include "game/ui/all_languages.h"
#include "game/ui/screens/screen_catalog.h"

namespace velgrim {

void RegisterScoreScreens() {
  RegisterScreen("NewBest", BuildNewBest);
  RegisterScreen("Leaderboards", BuildLeaderboards,
                 {MenuButton::Column::pages, "ButtonTopRun", &AllLanguages::menuTopRun});
}

}  // namespace velgrim
