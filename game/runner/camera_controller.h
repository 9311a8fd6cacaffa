#pragma once
// CameraController: on the main page the camera's own animator poses it; once that animator
// reaches "CameraMenuRun" the controller follows the hero with a fixed offset, smoothing
// position and angles with a follow time the hero changes as it moves, and dips under
// roofs and in the underground so the camera stays below the ceiling.
#include "engine/core/math.h"
#include "engine/core/object.h"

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
};

}  // namespace velgrim
