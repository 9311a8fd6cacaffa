#pragma once
// CameraController: on the main page the camera's own animator poses it; once that animator
// reaches "CameraMenuRun" the controller follows the hero with a fixed offset, smoothing
// position and angles with a follow time the hero changes as it moves, and dips under
// roofs and in the underground so the camera stays below the ceiling. Whatever solid piece of
// the track would still hold the camera or stand between it and the hero, the camera passes
// under it or comes in front of it (view_clearance.h).
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vg {
class Collider;
}

namespace velgrim {

class CameraController : public vg::Component {
 public:
  float timeFollow = 0.25f;
  vg::Vec3 originPoint{};  // menu pose, also the follow offset
  vg::Vec3 originAngle{};
  float heightBasic = -1;
  float heightUnder = -20.7f;
  float numConver = 2.5f;
  float heightMaxAllow = 15;
  // Sideways the camera never lags more than this smoothing time, whatever timeFollow says:
  // the long follow of a jump or a climb must not leave the hero at the edge on a lane change.
  float timeFollowSide = 0.1f;
  // How far the camera keeps from scenery (at least its near plane's reach), and how far ahead
  // it looks for a span coming towards it.
  float clearance = 0.8f;
  float spanLookAhead = 12.0f;
  float focusHeight = 1.0f;  // the hero's middle above its feet
  // The hero's body is held inside these parts of the view (0 the middle, 1 the edge): when
  // the smoothing lags so far behind a fall, a flight or a lane change that the body would
  // leave them, the camera is moved just enough to keep it there.
  float frameSide = 0.5f;
  float frameTop = 0.72f;
  float frameBottom = 0.82f;

  // The controller the hero talks to (the last one enabled).
  static CameraController* Main();

  void CallStart();
  void ResetPointAngle();
  void ResetTimeFollow() { timeFollow = originTimeFollow_; }
  void ResetDeltaPoint() { deltaPoint_ = originDeltaPoint_; }
  void UpdateDeltaPoint(vg::Vec3 addMore) { deltaPoint_ += addMore; }
  void SetObjectFollow(vg::Object* newObject) { objectFollow_ = newObject; }
  void SetPointAngle(vg::Vec3 newPoint, vg::Vec3 newAngle, float timeStay, float newTimeFollow);
  void StartAllowFollow() { allowFollow_ = true; }
  void CheckDoneAnimation();
  // A climb tilts the camera up: the pitch drops by deg, never below 0.
  void LowerPitch(float deg);

  float originTimeFollow() const { return originTimeFollow_; }
  bool following() const { return mesStartFollow_; }
  bool allowFollow() const { return allowFollow_; }
  vg::Object* objectFollow() const { return objectFollow_; }
  vg::Vec3 deltaPoint() const { return deltaPoint_; }
  // The offset used this frame, with the height dip applied (for tests and the view).
  vg::Vec3 FollowOffset() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void LateUpdate() override;

 private:
  // Fades the spans between the eye and the hero, and shows again the ones that no longer are.
  void FadeSpansBefore(const vg::Object& hero);
  void ShowFadedSpans();
  // Moves the eye (at the camera's present angles) so the hero's drawn body lies in the frame.
  vg::Vec3 KeepInFrame(vg::Vec3 eye, const vg::Object& hero) const;

  float originTimeFollow_ = 0.25f;
  bool originRecorded_ = false;
  vg::Vec3 originDeltaPoint_{};
  vg::Vec3 deltaPoint_{};
  vg::Vec3 deltaAngle_{};
  bool mesStartFollow_ = false;
  bool allowFollow_ = true;
  vg::Object* objectFollow_ = nullptr;
  vg::Vec3 velocityPoint_{};
  vg::Vec3 velocityRotate_{};
  std::vector<vg::Collider*> scratch_;
  static constexpr int kMaxFaded = 6;
  vg::Object* faded_[kMaxFaded] = {};
  int fadedCount_ = 0;
};

}  // namespace velgrim
