#pragma once
// The view audit: the game watching its own camera. Every frame of a run it asks whether the
// hero's body projects inside the view and whether the camera's near plane lies inside a
// piece of scenery (a solid collider that belongs to no body: ground, roofs, barriers,
// trains, fences). Both are counted since the start of the program and go into the state
// dump as "viewAudit", so any seed can be checked; the game audits its headless runs.
//
// It runs as the last subsystem's after-update step, once animation has posed the body, so
// it sees exactly what the frame draws. (The view half and the scenery half live in two
// files: the renderer's and the physics' headers both name a Bounds.)
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"

namespace vg {
class Camera;
class Collider;
}  // namespace vg

namespace velgrim {

struct ViewAuditCounts {
  int64_t framesAudited = 0;         // frames of a run with the hero shown and followed
  int64_t framesHeroOutOfView = 0;   // some part of the body's bounds outside the view
  int64_t framesCameraInScenery = 0;
  int64_t firstHeroOutOfView = -1;   // frame numbers (as --at-frame counts them), -1: none
  int64_t firstCameraInScenery = -1;
  // How far from the middle the body reached at worst: 1 is the edge of the view.
  float worstHeroReach = 0;
};

class ViewAudit : public vg::Subsystem {
 public:
  static const ViewAuditCounts& Counts();
  static void ResetCounts();

  // The largest of |x| and |y| over the projected corners of every drawn mesh's bounds
  // under `body`, in normalised view units (0 the middle, 1 the edge); a corner behind the
  // near plane counts as far outside. Negative when nothing under `body` is drawn.
  static float BodyReach(const vg::Camera& camera, const vg::Object& body, vg::Vec2 screen);

  // The camera's near plane: its middle and four corners, in the world.
  struct NearPlane {
    vg::Vec3 eye{};
    vg::Vec3 points[5]{};
    float size = 0;  // from the eye to a corner
  };
  static NearPlane NearPlaneOf(const vg::Camera& camera, vg::Vec2 screen);
  // Whether a point of the near plane lies inside a scenery collider. `scratch` holds the
  // candidates (its capacity is kept).
  static bool InScenery(const NearPlane& plane, std::vector<vg::Collider*>& scratch);
  // Whether a world point lies inside a scenery collider's shape at its object's pose now
  // (scenery_shape.h: boxes and ramps exactly, other shapes by the box around them).
  static bool Inside(const vg::Collider& collider, vg::Vec3 point);

  void AfterUpdate(vg::World& world) override;

 private:
  std::vector<vg::Collider*> scratch_;
};

// stateJson (an object) with "viewAudit": {"framesHeroOutOfView", "framesCameraInScenery",
// "framesAudited", "firstHeroOutOfView", "firstCameraInScenery", "worstHeroReach"} added.
std::string WithViewAuditFacts(const std::string& stateJson);

}  // namespace velgrim
