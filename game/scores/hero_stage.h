#pragma once
// The chosen hero shown on a page after a run, on the show stage the economy's pages share
// (game/economy/show_stage.h): a display copy standing, or running in, on the stage's round
// floor, placed each frame so that its feet are at the bottom centre of a rectangle of the page
// and it is as tall as that rectangle. Put it on the page's object; the page uses the stage
// while it shows.
#include "engine/core/object.h"
#include "game/economy/show_stage.h"
#include "game/runner/hero_controller.h"

namespace velgrim {

class HeroStage : public vg::Component {
 public:
  ShowStage::Handle stage;     // taken when the page is built
  vg::Object* point = nullptr;  // the page's rectangle the hero stands in

  // A fresh copy of the chosen hero (Modules::codeHeroUse) looping `clip` (one of the hero's
  // clip slots), `offset` hero heights to the right of its place, turned `yaw` degrees from
  // facing the player. Null when no hero has the chosen code or there is no stage.
  HeroController* ShowHero(const ClipSlot HeroController::*clip, float offset = 0, float yaw = 0);
  void Clear();
  HeroController* hero() const { return hero_; }
  // Moves the hero towards its place by at most `speed` hero heights a second; true once there.
  bool MoveHeroHome(float speed, float dt);

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  ShowStage* Stage() const { return stage ? *stage : nullptr; }
  void Place();
  HeroController* hero_ = nullptr;
  float offset_ = 0;
  bool using_ = false;
};

}  // namespace velgrim
