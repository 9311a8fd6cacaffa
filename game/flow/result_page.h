#pragma once
// The pages after a run until the full leaderboards exist: the new-best-score page (a tap
// moves on) and the rankings page, which shows the run's score and coins and the best score
// and leads back to the main page or straight into a new run.
#include "game/flow/page.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

class PageRunResult : public PageComponent {
 public:
  enum class Kind { NewBestScore, Rankings };
  Kind kind = Kind::Rankings;
  vg::Object* container = nullptr;  // the page container this page shows
  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textScoreLabel = nullptr;
  vg::ui::Text* textScore = nullptr;
  vg::ui::Text* textCoinLabel = nullptr;
  vg::ui::Text* textCoin = nullptr;
  vg::ui::Text* textBestLabel = nullptr;
  vg::ui::Text* textBest = nullptr;
  vg::ui::Text* textTotalCoin = nullptr;
  vg::ui::Text* textTotalKey = nullptr;
  vg::ui::Text* textTapToContinue = nullptr;
  vg::ui::Text* textHome = nullptr;
  vg::ui::Text* textPlay = nullptr;
  vg::Object* runLines = nullptr;  // the run's score and coins, shown only right after a run
  vg::Object* bestLine = nullptr;  // moves up into their place when they are hidden

  void CallStart() override;
  // New best: on to the mystery-box page when boxes were found, else the rankings.
  void TapToContinue();
  void ButtonHomeClick();
  void ButtonPlayClick();
};

}  // namespace velgrim
