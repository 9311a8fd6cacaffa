#include "game/track/bonus_road_down.h"

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"

namespace velgrim {

void BonusRoadDown::OnEnable() {
  statusRun_ = false;
  untilTrap_ = -1;  // a drop still pending from the last pass is called off
  runStart_ = runEnd_ = runTrap_ = 0;
  startRunStart_ = startRunEnd_ = startRunTrap_ = false;
}

void BonusRoadDown::OnCollisionEnter(const vg::Collision& c) { Trigger(c.gameObject); }
void BonusRoadDown::OnTriggerEnter(vg::Collider& other) { Trigger(other.gameObject()); }

void BonusRoadDown::Trigger(const vg::Object* toucher) {
  if (statusRun_) return;
  // Drawn for every contact, the hero's or not, so a run's draws do not hang on what else
  // brushed the plate first.
  if (vg::Random::Game().Range(0, 100) >= percentPlay) return;
  if (!toucher || toucher->layer != vg::Layers::kHero) return;
  statusRun_ = true;
  runStart_ = 0;
  startRunStart_ = true;
}

void BonusRoadDown::StartTrap() {
  runTrap_ = 0;
  startRunTrap_ = true;
}

void BonusRoadDown::MoveY(float dy) {
  vg::Object* o = Moving();
  vg::Vec3 p = o->transform.localPosition;
  p.y += dy;
  o->transform.localPosition = p;
}

void BonusRoadDown::Update() {
  const float dt = world().time.deltaTime;
  // The pause before the drop, counted on the game clock like a timed call.
  if (untilTrap_ >= 0) {
    untilTrap_ -= dt;
    if (untilTrap_ < 0) StartTrap();
  }
  if (startRunStart_) {
    if (runStart_ < timeDownStart) {
      MoveY(-speedDownStart * dt);
      runStart_ += dt;
    } else {
      startRunStart_ = false;
      runEnd_ = 0;
      startRunEnd_ = true;
    }
  } else if (startRunEnd_) {
    if (runEnd_ < timeDownEnd) {
      MoveY(speedDownEnd * dt);
      runEnd_ += dt;
    } else {
      startRunEnd_ = false;
      untilTrap_ = vg::Random::Game().Range(timeFall.x, timeFall.y);
    }
  } else if (startRunTrap_) {
    if (runTrap_ < timeDownTrap) {
      MoveY(-speedDownTrap * dt);
      runTrap_ += dt;
    } else {
      startRunTrap_ = false;  // it stays where it fell until its segment comes round again
    }
  }
}

}  // namespace velgrim
