// The scenery half of the view audit: is the camera's near plane inside a solid collider.
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/runner/scenery_shape.h"
#include "game/runner/view_audit.h"

namespace velgrim {

bool ViewAudit::Inside(const vg::Collider& c, vg::Vec3 point) {
  ScenerySolid s;
  return ScenerySolidOf(c, s) && SolidContains(s, point, 0);
}

bool ViewAudit::InScenery(const NearPlane& plane, std::vector<vg::Collider*>& scratch) {
  // Queries see the last physics step's poses; the track moves less than a unit a frame, so
  // a wider sphere finds every candidate, and each is tested at its pose now.
  scratch.clear();
  vg::World* world = vg::World::CurrentOrNull();
  if (!world || !vg::PhysicsWorld::Find(*world)) return false;
  vg::Physics::OverlapSphere(plane.eye, plane.size + 2.0f, vg::Physics::kAllLayers, scratch,
                             vg::QueryTriggerInteraction::Ignore);
  for (const vg::Collider* c : scratch) {
    ScenerySolid s;
    if (!c || !ScenerySolidOf(*c, s)) continue;
    for (const vg::Vec3& p : plane.points)
      if (SolidContains(s, p, 0)) return true;
  }
  return false;
}

}  // namespace velgrim
