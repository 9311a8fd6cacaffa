/*
 * Turns a physics collider into a ScenerySolid, a set of up to six half-spaces, and tests world
 * points and segments against it. ScenerySolidOf keeps the slope of a recognised ramp and passes
 * other accepted shapes through Box. Scale is baked into the planes while position and rotation
 * are kept apart, so SolidContains and SolidSegment first bring their input into the solid's frame
 * with SolidLocal. A solid is a snapshot of the pose and has to be built again once the object
 * moves.
 */
#include "game/runner/scenery_shape.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/collider.h"
#include "game/track/track_colliders.h"

namespace velgrim {

namespace {

vg::Vec3 Abs(vg::Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

void Box(ScenerySolid& s, vg::Vec3 center, vg::Vec3 half) {
  const vg::Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float c[3] = {center.x, center.y, center.z}, h[3] = {half.x, half.y, half.z};
  s.planes = 0;
  // Each axis gives two planes, p <= c + h and -p <= -(c - h). A centre of 2 with a half size of 1
  // gives offsets 3 and -1, which keeps 1 <= p <= 3.
  for (int i = 0; i < 3; ++i) {
    s.normal[s.planes] = axes[i];
    s.offset[s.planes++] = c[i] + h[i];
    s.normal[s.planes] = -axes[i];
    s.offset[s.planes++] = -(c[i] - h[i]);
  }
  s.lo = center - half;
  s.hi = center + half;
}

// The ramp wedge: a box's floor and sides, its top a slope rising along +z.
bool Wedge(ScenerySolid& s, const std::vector<vg::Vec3>& v, vg::Vec3 scale) {
  if (v.size() != 6) return false;
  vg::Vec3 lo = v.front(), hi = lo;
  for (vg::Vec3 p : v) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const vg::Vec3 mid = (lo + hi) * 0.5f;
  // The six corners of a wedge rising along +z: the floor's four, and the top edge at the far end
  // (the points of vg::MeshCollider::Ramp, checked without building them: this runs per frame).
  const vg::Vec3 wedge[6] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, lo.y, hi.z},
                             {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
  // The corners must come in exactly this order, each within 1e-4 units before scaling; the same
  // wedge listed differently is refused and ends up as a box.
  for (size_t i = 0; i < 6; ++i)
    if ((wedge[i] - v[i]).LengthSq() > 1e-8f) return false;
  const vg::Vec3 c = vg::Scale(mid, scale), h = vg::Scale((hi - lo) * 0.5f, scale);
  s.planes = 0;
  s.normal[s.planes] = {1, 0, 0};
  s.offset[s.planes++] = c.x + h.x;
  s.normal[s.planes] = {-1, 0, 0};
  s.offset[s.planes++] = -(c.x - h.x);
  s.normal[s.planes] = {0, -1, 0};
  s.offset[s.planes++] = -(c.y - h.y);
  s.normal[s.planes] = {0, 0, 1};
  s.offset[s.planes++] = c.z + h.z;
  // Through the low front edge and the high back edge: (y - c.y) * h.z - (z - c.z) * h.y <= 0.
  const vg::Vec3 n = vg::Vec3{0, h.z, -h.y}.Normalized();
  s.normal[s.planes] = n;
  s.offset[s.planes++] = vg::Dot(n, c);
  s.lo = c - h;
  s.hi = c + h;
  return true;
}

}  // namespace

bool ScenerySolidOf(const vg::Collider& c, ScenerySolid& s) {
  // This exit leaves s untouched, but an empty mesh below fails with s half filled, so s may be
  // read only after true.
  if (c.isTrigger || c.attachedRigidbody() || !c.inWorld()) return false;
  const vg::Transform& t = c.gameObject()->transform;
  s.position = t.position();
  s.rotation = t.rotation();
  s.upright = t.up().y > 0.99f;
  s.span = c.gameObject()->tag == kSpanTag;
  const vg::Vec3 scale = Abs(t.lossyScale());
  const vg::Vec3 center = vg::Scale(c.center, scale);
  switch (c.shape()) {
    case vg::Collider::Shape::Box:
      Box(s, center, vg::Scale(static_cast<const vg::BoxCollider&>(c).size * 0.5f, scale));
      return true;
    case vg::Collider::Shape::ConvexMesh: {
      const auto& v = static_cast<const vg::MeshCollider&>(c).vertices;
      if (v.empty()) return false;
      if (Wedge(s, v, scale)) {
        // Moving a half-space by center adds center's part along the normal: with normal +z,
        // offset 2 and center z 5, the offset becomes 7.
        for (int i = 0; i < s.planes; ++i) s.offset[i] += vg::Dot(s.normal[i], center);
        s.lo += center;
        s.hi += center;
        return true;
      }
      vg::Vec3 lo = v.front(), hi = lo;
      for (vg::Vec3 p : v) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
      Box(s, center + vg::Scale((lo + hi) * 0.5f, scale), vg::Scale((hi - lo) * 0.5f, scale));
      return true;
    }
    case vg::Collider::Shape::Sphere: {
      const float r = static_cast<const vg::SphereCollider&>(c).radius * std::max({scale.x, scale.y, scale.z});
      Box(s, center, {r, r, r});
      return true;
    }
    case vg::Collider::Shape::Capsule: {
      const auto& cap = static_cast<const vg::CapsuleCollider&>(c);
      vg::Vec3 half{cap.radius, cap.radius, cap.radius};
      (cap.axis == 0 ? half.x : (cap.axis == 1 ? half.y : half.z)) = cap.height * 0.5f;
      Box(s, center, vg::Scale(half, scale));
      return true;
    }
  }
  return false;
}

vg::Vec3 SolidLocal(const ScenerySolid& s, vg::Vec3 point) { return s.rotation.Inverse() * (point - s.position); }

// Every plane moves out by grow, so corners stay sharp and reach further than grow diagonally. A
// point exactly on a plane is inside; a solid without planes contains nothing.
bool SolidContains(const ScenerySolid& s, vg::Vec3 point, float grow) {
  const vg::Vec3 p = SolidLocal(s, point);
  for (int i = 0; i < s.planes; ++i)
    if (vg::Dot(s.normal[i], p) > s.offset[i] + grow) return false;
  return s.planes > 0;
}

// Clips the segment against one plane after another, narrowing enter and leave. From z = -4 to 6
// through a box spanning z -1 to 1, they end at 0.3 and 0.5. A start inside keeps enter at 0;
// after false both may hold partial values.
bool SolidSegment(const ScenerySolid& s, vg::Vec3 a, vg::Vec3 b, float grow, float& enter, float& leave,
                  bool sidesOnly) {
  const vg::Vec3 la = SolidLocal(s, a), d = SolidLocal(s, b) - la;
  enter = 0;
  leave = 1;
  for (int i = 0; i < s.planes; ++i) {
    if (sidesOnly && std::fabs(s.normal[i].y) > 1e-6f) continue;
    const float room = s.offset[i] + grow - vg::Dot(s.normal[i], la);
    const float rate = vg::Dot(s.normal[i], d);
    // The segment runs parallel to this plane, so there is no crossing to divide out: it lies
    // wholly beyond the plane and misses, or the plane sets no limit.
    if (std::fabs(rate) < 1e-9f) {
      if (room < 0) return false;
      continue;
    }
    const float t = room / rate;
    if (rate < 0) enter = std::max(enter, t);
    else leave = std::min(leave, t);
    if (enter > leave) return false;
  }
  return s.planes > 0;
}

}  // namespace velgrim
