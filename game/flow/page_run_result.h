#pragma once
// "Leaderboards" until the real leaderboards page replaces it: the page after a run with the
// run's score and coins (right after a run) and the best score, leading back to the main
// page or straight into a new run. The menu's top-run button opens it too.
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class PageRunResult : public Screen {
 public:
  PageRunResult() : Screen(Kind::page) {}

  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textScoreLabel = nullptr;
  vg::ui::Text* textScore = nullptr;
  vg::ui::Text* textCoinLabel = nullptr;
  vg::ui::Text* textCoin = nullptr;
  vg::ui::Text* textBestLabel = nullptr;
  vg::ui::Text* textBest = nullptr;
  vg::ui::Text* textTotalCoin = nullptr;
  vg::ui::Text* textTotalKey = nullptr;
  vg::ui::Text* textHome = nullptr;
  vg::ui::Text* textPlay = nullptr;
  vg::Object* runLines = nullptr;  // the run's score and coins, shown only right after a run
  vg::Object* bestLine = nullptr;  // moves up into their place when they are hidden

  void ButtonHomeClick();
  void ButtonPlayClick();

  void OnOpen() override;
  bool OnBack() override {
    ButtonHomeClick();
    return true;
  }
};

Screen* BuildRunResult(const ScreenPlace& place);

}  // namespace velgrim
