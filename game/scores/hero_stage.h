#pragma once
// The chosen hero shown on a page after a run: a display copy standing (or running) on a
// podium in the 3D scene, kept in front of the main camera so that it shows at a chosen place
// of the page, whatever the camera does behind the page. Put it on an object under the page's
// container: hiding the page hides the stage, destroying it removes the hero.
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/runner/hero_controller.h"

namespace velgrim {

class HeroStage : public vg::Component {
 public:
  // Where the podium's top centre shows, as a share of the screen from its top-left corner.
  vg::Vec2 feetOnScreen{0.27f, 0.39f};
  float distance = 8.5f;  // in front of the camera
  bool podium = true;

  // A fresh copy of the chosen hero (Modules::codeHeroUse) at `local` on the stage (x right,
  // y up, z away from the camera, from the podium's top centre), turned `yaw` degrees from
  // facing the camera, scaled, looping `clip` (one of the hero's clip slots). Null when no
  // hero has the chosen code.
  HeroController* ShowHero(const ClipSlot HeroController::*clip, vg::Vec3 local = {}, float yaw = 0,
                           float scale = 1);
  // Removes the hero.
  void Clear();
  HeroController* hero() const { return hero_; }

  // Moves the hero towards `target` on the stage by at most `speed` units a second; true once
  // it is there.
  bool MoveHeroTowards(vg::Vec3 target, float speed, float dt);

  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void EnsurePodium();
  void FollowCamera();
  vg::Object* podium_ = nullptr;
  HeroController* hero_ = nullptr;
};

}  // namespace velgrim
