#pragma once
// "NewBest" (PageHighScore): the page after a run that beat the best score. The hero runs
// onto the stage, the new best counts up, and a tap (or the back key) moves on: to the
// mystery-box page when boxes were found in the run, else to the leaderboards page.
#include "game/ui/screens/screen.h"

namespace vg::ui {
class Text;
}

namespace velgrim {

struct ScreenPlace;
class EffectUpScore;
class HeroStage;

class PageHighScore : public Screen {
 public:
  PageHighScore() : Screen(Kind::page) {}

  vg::ui::Text* textTitleHighScore = nullptr;
  vg::ui::Text* textHighScore = nullptr;
  vg::ui::Text* textCoin = nullptr;
  vg::ui::Text* textTapToContinue = nullptr;
  EffectUpScore* countScore = nullptr;
  HeroStage* stage = nullptr;
  // Where the hero starts, in hero heights right of its place (off the screen), and how fast
  // it runs in (hero heights a second); turned from facing the player to run leftwards.
  float beginOffset = 1.6f;
  float speedMove = 1.4f;
  float angleBeginHero = 90;

  void CallStart();
  void TapToContinue();
  void MovePageOver();
  bool heroArrived() const { return arrived_; }

  void OnOpen() override { CallStart(); }
  bool OnBack() override {
    TapToContinue();
    return true;
  }
  void Update() override;

 private:
  bool arrived_ = false;
};

Screen* BuildNewBest(const ScreenPlace& place);

}  // namespace velgrim
