/*
 * Fills the two after-run pages from Modules and carries the player on from them. One class serves
 * both: kind changes only the title, and TapToContinue leads from one page to the next. The
 * buttons end the visit by resetting the main page directly.
 */
#include "game/flow/result_page.h"

#include <cmath>
#include <string>

#include "engine/ui/text.h"
#include "game/flow/flow_text.h"
#include "game/flow/page_main_game.h"
#include "game/flow/run_rules.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {
// Rounds to the nearest whole number; with the default rounding mode halves go to the even side,
// so 2.5 gives 2 and 3.5 gives 4.
std::string Whole(float v) { return std::to_string(static_cast<long long>(std::nearbyint(v))); }
}  // namespace

void PageRunResult::CallStart() {
  Localize(textTitle, kind == Kind::NewBestScore ? AllLanguages::otherNewHighScore : AllLanguages::topScore);
  Localize(textScoreLabel, AllLanguages::topScore);
  Localize(textCoinLabel, AllLanguages::playCoins);
  Localize(textBestLabel, AllLanguages::playHighScore);
  Localize(textTapToContinue, AllLanguages::otherTapContinue, FontKind::Body);
  Localize(textHome, AllLanguages::playGoHome);
  Localize(textPlay, AllLanguages::menuPlay);
  // Numbers keep their font and direction; the labels beside them take the language's.
  for (vg::ui::Text* t : {textScoreLabel, textCoinLabel, textBestLabel}) AlignOnScreen(t, vg::HAlign::Left);
  SetText(textScore, Whole(Modules::scorePlayer));
  SetText(textCoin, std::to_string(Modules::coinPlayer));
  SetText(textBest, Whole(Modules::totalScore));
  SetText(textTotalCoin, std::to_string(Modules::totalCoin));
  SetText(textTotalKey, std::to_string(Modules::totalKey));
  Show(runLines, Modules::showScorePlay);
  if (bestLine) bestLine->transform.localPosition.y = Modules::showScorePlay ? -220.0f : -100.0f;
}

void PageRunResult::TapToContinue() {
  Show(container, false);
  // The box page is taken only if boxes are left and the scene has that page; otherwise the
  // rankings open at once.
  if (Modules::totalMysteryBox > 0 && Modules::containOpenBox) {
    Modules::nextPageOpenBox = "ShowAchievement";
    RunRules::OpenPage(Modules::containOpenBox);
  } else {
    RunRules::OpenPage(Modules::containAchievement);
  }
}

void PageRunResult::ButtonHomeClick() {
  Modules::showScorePlay = false;
  if (PageMainGame* page = PageMainGame::Main()) page->ResetGame();
}

void PageRunResult::ButtonPlayClick() {
  Modules::showScorePlay = false;
  // Must be set before ResetGame, which runs inside this click.
  Modules::autoTapPlay = true;
  if (PageMainGame* page = PageMainGame::Main()) page->ResetGame();
}

}  // namespace velgrim
