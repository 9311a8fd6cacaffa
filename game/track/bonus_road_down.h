#pragma once
// BonusRoadDown: a trap plate of the bonus road. When the hero lands on it, it dips, springs
// back, waits a moment and then drops away, so a hero still standing on it falls through (the
// hero's ground test counts a dropping plate as no ground). Re-enabling it (its segment joins
// the chain again) makes it ready for the next pass; the segment puts the plate back in place.
//
//   idle --hero lands--> dip (0.2 s) --> spring back (0.4 s) --> pause (0.1-0.5 s)
//        --> final drop (2 s) --> resting low
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace velgrim {

class BonusRoadDown : public vg::Component {
 public:
  vg::Object* parentTran = nullptr;  // what moves (the plate itself when null)
  vg::Vec2 timeFall{0.1f, 0.5f};     // pause before the final drop, seconds
  float timeDownStart = 0.2f;
  float timeDownEnd = 0.4f;
  float timeDownTrap = 2;
  float speedDownStart = 16;  // units per second down
  float speedDownEnd = 8;     // units per second up
  float speedDownTrap = 70;   // units per second down
  int percentPlay = 100;      // chance that a contact sets the trap off

  // A collider touched the plate: the hero's sets it off (once per pass).
  void Trigger(const vg::Object* toucher);
  // Starts the final drop (when the pause after the spring back is over).
  void StartTrap();
  // True while the final drop runs.
  bool GetStatusTrap() const { return startRunTrap_; }
  bool statusRun() const { return statusRun_; }

  void OnEnable() override;
  void Update() override;
  void OnCollisionEnter(const vg::Collision& c) override;
  void OnTriggerEnter(vg::Collider& other) override;

 private:
  vg::Object* Moving() { return parentTran ? parentTran : gameObject(); }
  void MoveY(float dy);

  bool statusRun_ = false;
  float runStart_ = 0, runEnd_ = 0, runTrap_ = 0;
  bool startRunStart_ = false, startRunEnd_ = false, startRunTrap_ = false;
  float untilTrap_ = -1;  // seconds until the final drop; < 0: none pending
};

}  // namespace velgrim
