#pragma once
// "NewBest" (PageHighScore): the page after a run that beat the best score. The hero runs
// onto the stage, the new best counts up, and a tap (or the back key) moves on: to the
// mystery-box page when boxes were found in the run, else to the leaderboards page.
#include "engine/core/math.h"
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
  // On the stage (x right, z away from the camera, from the podium's centre).
  vg::Vec3 pointBeginHero{3.6f, 0, 0.4f};
  vg::Vec3 pointShowHero{0, 0, 0};
  float angleBeginHero = 90;  // turned from facing the camera: running in from the right
  float speedMove = 3;
  float heroScale = 1.25f;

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
