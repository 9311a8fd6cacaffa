#include "game/runner/camera_controller.h"

#include "engine/core/world.h"
#include "game/runner/follow_math.h"
#include "game/runner/hero_controller.h"
#include "game/runner/runner_util.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {
CameraController* g_main = nullptr;
}

CameraController* CameraController::Main() { return g_main; }

void CameraController::Awake() {
  if (!originRecorded_) {
    originRecorded_ = true;
    originTimeFollow_ = timeFollow;
  }
}

void CameraController::OnEnable() {
  g_main = this;
  CancelInvoke();
  Invoke(0.1f, [this] { CheckDoneAnimation(); });
}

void CameraController::OnDisable() { CancelInvoke(); }

void CameraController::OnDestroy() {
  if (g_main == this) g_main = nullptr;
}

void CameraController::CallStart() {
  CancelInvoke();
  deltaPoint_ = {};
  deltaAngle_ = {};
  allowFollow_ = true;
  mesStartFollow_ = false;
  ResetPointAngle();
  timeFollow = originTimeFollow_;
  Invoke(0.1f, [this] { CheckDoneAnimation(); });
}

void CameraController::ResetPointAngle() {
  transform().SetPosition(originPoint);
  transform().SetEulerAngles(originAngle);
}

void CameraController::CheckDoneAnimation() {
  // A camera without a menu animator is ready at once.
  vg::Object* self = gameObject();
  if (HasAnimator(self) && !AnimatorInState(self, "CameraMenuRun")) {
    Invoke(0.1f, [this] { CheckDoneAnimation(); });
    return;
  }
  objectFollow_ = Modules::mainCharacter;
  DisableAnimator(self);
  deltaPoint_ = originDeltaPoint_ = originPoint;
  deltaAngle_ = originAngle;
  mesStartFollow_ = true;
}

void CameraController::SetPointAngle(vg::Vec3 newPoint, vg::Vec3 newAngle, float timeStay, float newTimeFollow) {
  timeFollow = newTimeFollow;
  allowFollow_ = false;
  transform().SetPosition(newPoint);
  transform().SetEulerAngles(newAngle);
  Invoke(timeStay, [this] { StartAllowFollow(); });
}

void CameraController::LowerPitch(float deg) {
  vg::Vec3 e = transform().eulerAngles();
  // Pitch above the horizon reads as 270..360; those are already "below 0".
  if (e.x > 180) return;
  e.x = std::max(0.0f, e.x - deg);
  transform().SetEulerAngles(e);
}

vg::Vec3 CameraController::FollowOffset() const {
  vg::Vec3 offset = deltaPoint_;
  if (!objectFollow_) return offset;
  const bool climbing = Modules::useJumper || Modules::useRocket || Modules::useCable;
  const bool followsHero = objectFollow_ == Modules::mainCharacter;
  HeroController* hero = followsHero ? objectFollow_->GetComponent<HeroController>() : nullptr;
  const bool hidden = hero && hero->hideMeshBonus;
  if (followsHero && !climbing && Modules::statusGame != StatusGame::flyScene && !hidden &&
      !Modules::allowUseHoverbike) {
    const float y = objectFollow_->transform.position().y;
    const float reference = y < heightBasic ? heightUnder : heightBasic;
    if (y < reference + heightMaxAllow) offset.y = deltaPoint_.y - (y - reference) / numConver;
  }
  return offset;
}

void CameraController::LateUpdate() {
  if (!mesStartFollow_ || !objectFollow_ || !allowFollow_) return;
  if (objectFollow_->destroyed()) {
    objectFollow_ = nullptr;
    return;
  }
  const float dt = world().time.deltaTime;
  if (dt <= 0) return;
  const vg::Vec3 target = objectFollow_->transform.position() + FollowOffset();
  transform().SetPosition(SmoothDamp(transform().position(), target, velocityPoint_, timeFollow, dt));
  const vg::Vec3 cur = transform().eulerAngles();
  const vg::Vec3 goal = objectFollow_->transform.eulerAngles() + deltaAngle_;
  vg::Vec3 next{SmoothDamp(cur.x, goal.x, velocityRotate_.x, timeFollow, dt),
                SmoothDamp(cur.y, goal.y, velocityRotate_.y, timeFollow, dt),
                SmoothDamp(cur.z, goal.z, velocityRotate_.z, timeFollow, dt)};
  transform().SetEulerAngles(next);
}

}  // namespace velgrim
