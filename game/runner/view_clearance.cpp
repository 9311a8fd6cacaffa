#include "game/runner/view_clearance.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/runner/scenery_shape.h"

namespace velgrim {


vg::Vec3 ClearView(vg::Vec3 focus, vg::Vec3 eye, float clearance, float ahead, std::vector<vg::Collider*>& scratch) {
  // How steeply the camera comes down in front of an approaching span (height per length).
  constexpr float descent = 1.0f;
  vg::World* world = vg::World::CurrentOrNull();
  if (!world || !vg::PhysicsWorld::Find(*world)) return eye;
  // Queries see the last physics step's poses and the track moves up to a unit a frame: a
  // wider sphere finds every candidate, each then tested at its pose now.
  scratch.clear();
  vg::Physics::OverlapSphere((focus + eye) * 0.5f, (eye - focus).Length() * 0.5f + clearance + 3.0f,
                             vg::Physics::kAllLayers, scratch, vg::QueryTriggerInteraction::Ignore);
  // A lowered camera may meet the next piece: a few passes settle it.
  for (int pass = 0; pass < 4; ++pass) {
    bool moved = false;
    for (const vg::Collider* c : scratch) {
      ScenerySolid s;
      if (!c || !ScenerySolidOf(*c, s)) continue;
      if (s.span && s.upright) {
        // A span the track brings towards the camera: the eye is under it by the time its
        // face arrives, coming down as the face comes nearer.
        const vg::Vec3 b = SolidLocal(s, eye);
        const float toFace = s.lo.z - clearance - b.z;
        const float limit = s.lo.y - clearance + toFace * descent;
        if (toFace > 0 && toFace < ahead && b.x > s.lo.x - clearance && b.x < s.hi.x + clearance &&
            b.y < s.hi.y + clearance && b.y > limit && SolidLocal(s, focus).y < s.hi.y) {
          eye.y -= b.y - limit;
          moved = true;
        }
      }
      float enter = 0, leave = 1;
      if (!SolidSegment(s, focus, eye, clearance, enter, leave)) continue;
      const vg::Vec3 a = SolidLocal(s, focus), b = SolidLocal(s, eye);
      float across = 0, beyond = 1;
      // (A hero inside a piece, climbing through a roof, has no line to keep clear.)
      if (s.span && s.upright && a.y < s.lo.y && b.y < s.hi.y + clearance && !SolidContains(s, focus, 0) &&
          SolidSegment(s, focus, eye, clearance, across, beyond, true)) {
        // A span overhead, too big to see over: the line passes under it when the eye is low
        // enough where the line leaves its footprint; a hero right under it has the camera
        // just under it too.
        const float limit = s.lo.y - clearance;
        const float lowest = a.y < limit && beyond > 1e-4f ? focus.y + (limit - a.y) / beyond : focus.y + (limit - a.y);
        if (lowest < eye.y) {
          eye.y = lowest;
          moved = true;
        }
        continue;
      }
      // Something the line only passes (a bar the hero ducked under sweeping by) may; the
      // eye itself must not be in it. It leaves by the shortest way: over the top (a train
      // passing under a camera that swings across), out of a side (a fence beside an outer
      // lane), or in along the line towards the hero; never down under the track, and never
      // sideways away from the track's middle, where only the outside of the city is.
      if (!SolidContains(s, eye, clearance)) continue;
      vg::Vec3 best = focus + (eye - focus) * std::max(0.0f, enter - 1e-3f);
      float shortest = SolidContains(s, focus, 0) ? 1e9f : (best - eye).Length();
      for (int i = 0; i < s.planes; ++i) {
        const vg::Vec3 n = s.rotation * s.normal[i];
        if (n.y < -0.5f || (std::fabs(n.y) < 0.5f && n.x * eye.x > 0)) continue;
        const float out = s.offset[i] + clearance - vg::Dot(s.normal[i], b) + 1e-3f;
        if (out < shortest) {
          shortest = out;
          best = eye + n * out;
        }
      }
      eye = best;
      moved = true;
    }
    if (!moved) break;
  }
  return eye;
}

int SpansBetween(vg::Vec3 eye, const vg::Vec3* targets, int count, std::vector<vg::Collider*>& scratch,
                 vg::Object** out, int max) {
  vg::World* world = vg::World::CurrentOrNull();
  if (!world || !vg::PhysicsWorld::Find(*world) || count <= 0) return 0;
  // One query around all the segments.
  vg::Vec3 lo = eye, hi = eye;
  for (int t = 0; t < count; ++t) {
    lo = {std::min(lo.x, targets[t].x), std::min(lo.y, targets[t].y), std::min(lo.z, targets[t].z)};
    hi = {std::max(hi.x, targets[t].x), std::max(hi.y, targets[t].y), std::max(hi.z, targets[t].z)};
  }
  scratch.clear();
  vg::Physics::OverlapSphere((lo + hi) * 0.5f, (hi - lo).Length() * 0.5f + 3.0f, vg::Physics::kAllLayers, scratch,
                             vg::QueryTriggerInteraction::Ignore);
  int n = 0;
  for (const vg::Collider* c : scratch) {
    ScenerySolid s;
    if (n >= max || !c || !ScenerySolidOf(*c, s) || !s.span) continue;
    for (int t = 0; t < count; ++t) {
      float enter = 0, leave = 1;
      if (!SolidSegment(s, eye, targets[t], 0, enter, leave)) continue;
      out[n++] = c->gameObject();
      break;
    }
  }
  return n;
}

}  // namespace velgrim
