#pragma once
// A solid collider of the scenery as a convex shape in world units: boxes exactly, the
// track's ramps (the wedge of vg::MeshCollider::Ramp) exactly, any other shape by the box
// around it. The camera's clearance and the view audit both test against these.
#include "engine/core/math.h"

namespace vg {
class Collider;
}

namespace velgrim {

struct ScenerySolid {
  // Half-spaces n·p <= d in the collider object's frame, turned but not scaled.
  vg::Vec3 normal[6]{};
  float offset[6]{};
  int planes = 0;
  vg::Vec3 position{};  // the object's world position
  vg::Quat rotation{};  // the object's world rotation
  bool upright = false;  // its up is the world's up
  bool span = false;     // a roof or a bridge with open track under it (kSpanTag)
  vg::Vec3 lo{}, hi{};  // the box around it, in the object's frame
};

// False for a collider that is not scenery (a trigger, part of a body, out of the world) or
// holds no solid.
bool ScenerySolidOf(const vg::Collider& collider, ScenerySolid& out);
// Whether a world point lies inside the solid grown by `grow` on every side.
bool SolidContains(const ScenerySolid& s, vg::Vec3 point, float grow);
// Where the world segment a→b enters and leaves the solid grown by `grow`, as fractions of
// its length; false when it misses. With `sidesOnly` the top and bottom do not count: where the
// segment runs over or under the solid's footprint.
bool SolidSegment(const ScenerySolid& s, vg::Vec3 a, vg::Vec3 b, float grow, float& enter, float& leave,
                  bool sidesOnly = false);
// The world point in the solid's frame (turned, not scaled).
vg::Vec3 SolidLocal(const ScenerySolid& s, vg::Vec3 point);

}  // namespace velgrim
