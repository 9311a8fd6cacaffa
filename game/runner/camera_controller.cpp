/*
 * Moves the run camera along with the object it follows. OnEnable and CallStart start a poll,
 * CheckDoneAnimation, that waits for the menu animator, takes the follow offset and angle and
 * turns following on. From then on LateUpdate smooths the angles and the position, shifts the eye
 * to keep the hero in the frame, clears it of scenery and last fades the spans still in between.
 * SetPointAngle suspends this for a set time.
 */
#include "game/runner/camera_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/platform/screen.h"
#include "engine/scene3d/scene3d.h"
#include "game/runner/drawn_corners.h"
#include "game/runner/follow_math.h"
#include "game/runner/hero_controller.h"
#include "game/runner/runner_util.h"
#include "game/runner/view_clearance.h"
#include "game/track/track_look.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {
CameraController* g_main = nullptr;
}

CameraController* CameraController::Main() { return g_main; }

void CameraController::Awake() {
  // Recorded once, so ResetTimeFollow returns to the value timeFollow had at the first Awake; the
  // resting time has to be set before that.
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

void CameraController::OnDisable() {
  CancelInvoke();
  ShowFadedSpans();
}

void CameraController::ShowFadedSpans() {
  for (int i = 0; i < fadedCount_; ++i)
    if (!faded_[i]->destroyed()) SetSpanFaded(faded_[i], false);
  fadedCount_ = 0;
}

void CameraController::OnDestroy() {
  // A camera enabled later may have taken over g_main, and its entry must survive this one's end.
  if (g_main == this) g_main = nullptr;
}

void CameraController::CallStart() {
  // Drops a pending poll or hold end, so an old timer can't switch following on in the middle of
  // the restart.
  CancelInvoke();
  ShowFadedSpans();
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
  // originDeltaPoint_ keeps the untouched offset, which ResetDeltaPoint brings back after
  // UpdateDeltaPoint has added to deltaPoint_.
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
  // Stops at 0: a pitch of 20 lowered by 30 would otherwise be -10, which reads back as 350.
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
    // Two floors share one rule. With the defaults, y 4 is measured from -1, so the offset drops
    // by 5 / 2.5 = 2; y -18.2 is measured from -20.7 and drops by 1. At 15 or more above the
    // reference the dip ends, so the offset is full again from 14 up.
    const float reference = y < heightBasic ? heightUnder : heightBasic;
    if (y < reference + heightMaxAllow) offset.y = deltaPoint_.y - (y - reference) / numConver;
  }
  return offset;
}

namespace {

// How far the drawn meshes under `o` pass each limit of the frame, in world units at their
// depth (right, left, over, under).
struct FrameExcess {
  float right = 0, left = 0, over = 0, under = 0;
};

void Excess(const vg::Object& body, vg::Vec3 eye, vg::Quat toView, float nearClip, float sideX, float top,
            float bottom, FrameExcess& e) {
  ForEachDrawnCorner(body, [&](vg::Vec3 corner) {
    const vg::Vec3 v = toView * (corner - eye);
    // A corner at or behind the near plane has no place in the picture, so the limits below don't
    // apply to it.
    if (v.z <= nearClip) return;
    // The limit widens with depth: with sideX 0.25, a corner 10 units away may lie 2.5 to the
    // right, so one at 3 gives an excess of 0.5.
    e.right = std::max(e.right, v.x - sideX * v.z);
    e.left = std::max(e.left, -v.x - sideX * v.z);
    e.over = std::max(e.over, v.y - top * v.z);
    e.under = std::max(e.under, -v.y - bottom * v.z);
  });
}

}  // namespace

vg::Vec3 CameraController::KeepInFrame(vg::Vec3 eye, const vg::Object& hero) const {
  const auto* lens = gameObject()->GetComponent<vg::Camera>();
  if (!lens) return eye;
  const float aspect = static_cast<float>(vg::Screen::width()) / static_cast<float>(std::max(1, vg::Screen::height()));
  const float tanY = std::tan(lens->fieldOfView * 0.5f * vg::kDeg2Rad), tanX = tanY * aspect;
  const vg::Quat rot = transform().rotation();
  const vg::Object* body = hero.Find("Model");
  // Two rounds: a move along the view's up changes the depths a little.
  for (int round = 0; round < 2; ++round) {
    FrameExcess e;
    Excess(body ? *body : hero, eye, rot.Inverse(), lens->nearClip, frameSide * tanX, frameTop * tanY,
           frameBottom * tanY, e);
    // A body wider than the frame stays centred between its two limits.
    const float dx = e.right > 0 && e.left > 0 ? (e.right - e.left) * 0.5f : (e.right > 0 ? e.right : -e.left);
    const float dy = e.over > 0 && e.under > 0 ? (e.over - e.under) * 0.5f : (e.over > 0 ? e.over : -e.under);
    if (dx == 0 && dy == 0) break;
    // The eye moves towards the side the body sticks out on: an excess of 0.5 on the right moves
    // it 0.5 right, which brings the body back to the limit.
    eye += rot * vg::Vec3{dx, dy, 0};
  }
  return eye;
}

void CameraController::FadeSpansBefore(const vg::Object& hero) {
  vg::Object* now[kMaxFaded] = {};
  const vg::Vec3 feet = hero.transform.position();
  // Through to the hero's head and to its feet: a roof face may hide either.
  const vg::Vec3 ends[2] = {feet + vg::Vec3{0, 0.3f, 0}, feet + vg::Vec3{0, 1.8f, 0}};
  const int count = SpansBetween(transform().position(), ends, 2, scratch_, now, kMaxFaded);
  // Compares with last frame's list before it is overwritten, so SetSpanFaded runs just for spans
  // that enter or leave the line of sight.
  for (int i = 0; i < fadedCount_; ++i)
    if (std::find(now, now + count, faded_[i]) == now + count && !faded_[i]->destroyed()) SetSpanFaded(faded_[i], false);
  for (int i = 0; i < count; ++i)
    if (std::find(faded_, faded_ + fadedCount_, now[i]) == faded_ + fadedCount_) SetSpanFaded(now[i], true);
  std::copy(now, now + count, faded_);
  fadedCount_ = count;
}

void CameraController::LateUpdate() {
  if (!mesStartFollow_ || !objectFollow_ || !allowFollow_) return;
  if (objectFollow_->destroyed()) {
    objectFollow_ = nullptr;
    return;
  }
  const float dt = world().time.deltaTime;
  if (dt <= 0) return;
  const vg::Vec3 cur = transform().eulerAngles();
  const vg::Vec3 goal = objectFollow_->transform.eulerAngles() + deltaAngle_;
  // Set before the position, because KeepInFrame measures the frame with the rotation the camera
  // has now.
  transform().SetEulerAngles({SmoothDamp(cur.x, goal.x, velocityRotate_.x, timeFollow, dt),
                              SmoothDamp(cur.y, goal.y, velocityRotate_.y, timeFollow, dt),
                              SmoothDamp(cur.z, goal.z, velocityRotate_.z, timeFollow, dt)});
  const vg::Vec3 target = objectFollow_->transform.position() + FollowOffset();
  const vg::Vec3 at = transform().position();
  const vg::Vec3 eye{SmoothDamp(at.x, target.x, velocityPoint_.x, std::min(timeFollow, timeFollowSide), dt),
                     SmoothDamp(at.y, target.y, velocityPoint_.y, timeFollow, dt),
                     SmoothDamp(at.z, target.z, velocityPoint_.z, timeFollow, dt)};
  // The hero is what must stay in sight, also while a gate's point is followed.
  vg::Object* hero = Modules::mainCharacter && !Modules::mainCharacter->destroyed() ? Modules::mainCharacter
                                                                                     : objectFollow_;
  const vg::Vec3 framed = KeepInFrame(eye, *hero);
  const vg::Vec3 focus = hero->transform.position() + vg::Vec3{0, focusHeight, 0};
  const vg::Vec3 clear = ClearView(focus, framed, clearance, spanLookAhead, scratch_);
  // The eye was put below its smoothed height. Without this the upward speed would carry over and
  // press it up again next frame.
  if (clear.y < eye.y && velocityPoint_.y > 0) velocityPoint_.y = 0;
  transform().SetPosition(clear);
  FadeSpansBefore(*hero);
}

}  // namespace velgrim
