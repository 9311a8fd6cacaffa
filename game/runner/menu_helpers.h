#pragma once
// Two small body helpers: a menu figure that fires its animator's trigger now and then, and
// the board carried on the back while the player owns boards and none is under the feet.
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace velgrim {

class CallAniRandom : public vg::Component {
 public:
  vg::Object* myAnimator = nullptr;  // the object whose state-machine animator is triggered
  std::string nameTrigger = "TriPlay";
  vg::Vec2 timeRandom{1, 5};  // seconds between triggers, drawn anew each time

  void OnEnable() override;
  void PlayAnimation();

 private:
  bool scheduled_ = false;
  void Schedule();
};

class CheckUseSkis : public vg::Component {
 public:
  vg::Object* boneControllSkis = nullptr;  // where an attached board sits
  vg::Object* meshShowSkis = nullptr;      // the board shown on the back

  void FixedUpdate() override;
};

}  // namespace velgrim
