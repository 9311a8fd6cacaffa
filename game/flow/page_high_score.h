#pragma once
// "NewBest": the page after a run that beat the best score. A tap moves on, to the
// mystery-box page when boxes were found in the run (and the game has one), else to the
// page of results ("Leaderboards").
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;

class PageHighScore : public Screen {
 public:
  PageHighScore() : Screen(Kind::page) {}

  vg::ui::Text* textTitle = nullptr;
  vg::ui::Text* textBest = nullptr;
  vg::ui::Text* textCoin = nullptr;
  vg::ui::Text* textTapToContinue = nullptr;

  void TapToContinue();

  void OnOpen() override;
  bool OnBack() override {
    TapToContinue();
    return true;
  }
};

Screen* BuildNewBest(const ScreenPlace& place);

}  // namespace velgrim
