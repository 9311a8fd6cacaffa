/*
 * Turns content definitions into plain geometry: collider boxes for a barrier, points for coins
 * and items, rectangles for the ground. The functions work from their arguments alone and keep no
 * state, so equal input gives an equal layout. Barrier parts are relative to the barrier's root,
 * while coins, items and ground are in the segment's frame; BarrierPosition links the two.
 */
#include "game/track/track_layout.h"

#include <algorithm>
#include <cmath>

namespace velgrim {

using vg::Color;
using vg::Vec2;
using vg::Vec3;
using vg::Lerp;
using vg::Clamp01;
using vg::kRad2Deg;

namespace {
constexpr float kRoofThickness = 0.3f;
constexpr float kPostWidth = 0.3f;
}  // namespace

BarrierLayout LayoutBarrier(const BarrierKindDef& k, int cars, bool ramp) {
  BarrierLayout out;
  // The returned pointer is good only until the next call, which may reallocate out.parts. The
  // train case therefore finishes with the roof before it adds the ramp.
  auto part = [&](ColliderPart::Role role, Vec3 c, Vec3 s) {
    ColliderPart p;
    p.role = role;
    p.center = c;
    p.size = s;
    p.typeBarrier = k.typeBarrier;
    p.typeFalling = k.typeFalling;
    p.supportSkis = k.supportSkis;
    out.parts.push_back(p);
    return &out.parts.back();
  };
  switch (k.shape) {
    case BarrierShape::lowBarrier:
      out.lengthBarrier = k.length;
      part(ColliderPart::Role::body, {0, k.height * 0.5f, 0}, {k.width, k.height, k.length});
      break;
    case BarrierShape::cones:
      out.lengthBarrier = k.length;
      part(ColliderPart::Role::cones, {0, k.height * 0.5f, 0}, {k.width, k.height, k.length});
      break;
    case BarrierShape::wall:
      out.lengthBarrier = k.length;
      part(ColliderPart::Role::wall, {0, k.height * 0.5f, 0}, {k.width, k.height, k.length});
      break;
    case BarrierShape::highBarrier: {
      out.lengthBarrier = k.length;
      // The beam fills the space from clearance up to height: with height 3 and clearance 2 it is
      // 1 thick, centred at 2.5.
      const float beam = k.height - k.clearance;
      part(ColliderPart::Role::beam, {0, k.clearance + beam * 0.5f, 0}, {k.width, beam, k.length});
      // Posts stand at the lane's edges: running under the beam misses them, changing lane
      // through them is a knock.
      const float px = k.width * 0.5f - kPostWidth * 0.5f;
      part(ColliderPart::Role::post, {-px, k.clearance * 0.5f, 0}, {kPostWidth, k.clearance, std::min(k.length, 0.6f)});
      part(ColliderPart::Role::post, {px, k.clearance * 0.5f, 0}, {kPostWidth, k.clearance, std::min(k.length, 0.6f)});
      break;
    }
    case BarrierShape::train: {
      const float trainLen = k.length * static_cast<float>(cars);
      const float rampLen = ramp ? k.rampLength : 0.0f;
      out.lengthBarrier = trainLen + rampLen;
      // The ramp comes first and the cars follow toward +z, with the root in the middle of both.
      // For length 10, 2 cars and a ramp of 10 the whole is 30: z0 is -15, the train runs from -5
      // to 15 and trainMid is 5.
      const float z0 = -out.lengthBarrier * 0.5f;  // near end of the whole barrier
      out.trainStart = z0 + rampLen;
      const float trainMid = out.trainStart + trainLen * 0.5f;
      // The body ends where the roof slab begins, so the two boxes meet without overlapping: at
      // height 4, body 0 to 3.7 and roof 3.7 to 4.
      const float bodyH = k.height - kRoofThickness;
      part(ColliderPart::Role::body, {0, bodyH * 0.5f, trainMid}, {k.width, bodyH, trainLen});
      // The roof is ground to stand on: the hero's ground probe accepts it and it is never
      // cleared by itself (it goes when its train goes).
      ColliderPart* roof =
          part(ColliderPart::Role::roof, {0, k.height - kRoofThickness * 0.5f, trainMid}, {k.width, kRoofThickness, trainLen});
      roof->terrain = true;
      roof->typeBarrier = TypeBarrier::neverFall;
      roof->neverDestroy = true;
      roof->surfaceZ0 = out.trainStart;
      roof->surfaceZ1 = out.trainStart + trainLen;
      roof->surfaceY0 = roof->surfaceY1 = k.height;
      if (ramp) {
        // A solid wedge from the ground at the near end up to the roof where the train starts.
        const float h = k.height;
        ColliderPart* r = part(ColliderPart::Role::ramp, {0, h * 0.5f, z0 + rampLen * 0.5f}, {k.width, h, rampLen});
        r->terrain = true;
        r->typeBarrier = TypeBarrier::neverFall;
        r->neverDestroy = true;
        r->surfaceZ0 = z0;
        r->surfaceY0 = 0;
        r->surfaceZ1 = out.trainStart;
        r->surfaceY1 = h;
      }
      break;
    }
  }
  return out;
}

std::vector<Vec3> CoinPositions(const PlacedNode& n) {
  std::vector<Vec3> out;
  if (n.kind != PlacedNode::Kind::coins) return out;
  out.reserve(static_cast<size_t>(n.count));
  for (int i = 0; i < n.count; ++i) {
    // A single coin takes t = 0, which avoids a division by zero.
    const float t = n.count > 1 ? static_cast<float>(i) / static_cast<float>(n.count - 1) : 0.0f;
    if (n.pattern == CoinPattern::line) {
      const float x = Lerp(LaneX(n.lane), LaneX(n.toLane), t);
      const float y = Lerp(n.y, n.toY, t) + kCoinLift;
      out.push_back({x, y, n.z + n.spacing * static_cast<float>(i)});
    } else {
      const float span = n.spacing * static_cast<float>(n.count - 1);
      // u runs from -1 to 1, so the lift is 0 at both ends and n.height in the middle. Unlike a
      // line, an arc is centred on n.z: 5 coins spaced 4 around z 0 span -8 to 8, and the second,
      // at u = -0.5, gets 0.75 of the height.
      const float u = 2.0f * t - 1.0f;
      out.push_back({LaneX(n.lane), n.y + kCoinLift + n.height * (1.0f - u * u), n.z - span * 0.5f + span * t});
    }
  }
  return out;
}

Vec3 ItemPosition(const PlacedNode& n) { return {LaneX(n.lane), n.y + kItemLift, n.z}; }

Vec3 BarrierPosition(const PlacedNode& n) { return {LaneX(n.lane), n.y, n.z}; }

// The inner edges lie at -2.5 and 2.5, so halfWidth must be more than 2.5 for the outer strips to
// have any width. With 9, lane -1 covers -9 to -2.5.
vg::Vec2 LaneStrip(int lane, float halfWidth) {
  const float inner = kLaneWidth * 0.5f;
  if (lane < 0) return {-halfWidth, -inner};
  if (lane > 0) return {inner, halfWidth};
  return {-inner, inner};
}

std::vector<GroundPiece> GroundPieces(const SegmentDef& s, float halfWidth) {
  const float half = s.length * 0.5f;
  if (s.traps.empty()) return {{0, -halfWidth, halfWidth, -half, half}};
  std::vector<GroundPiece> out;
  for (int lane = -1; lane <= 1; ++lane) {
    std::vector<vg::Vec2> holes;
    for (const TrapPlateDef& t : s.traps)
      if (t.lane == lane) holes.push_back({t.z - t.length * 0.5f, t.z + t.length * 0.5f});
    // The sweep below needs the holes in order of their near ends.
    std::sort(holes.begin(), holes.end(), [](vg::Vec2 a, vg::Vec2 b) { return a.x < b.x; });
    const vg::Vec2 x = LaneStrip(lane, halfWidth);
    // z is the near end of ground not yet laid. On a 60 long segment with one 8 long plate at z 0,
    // the lane gets -30 to -4 and 4 to 30.
    float z = -half;
    for (vg::Vec2 h : holes) {
      if (h.x > z) out.push_back({lane, x.x, x.y, z, h.x});
      // max keeps z from moving back when a hole lies inside an earlier, longer one.
      z = std::max(z, h.y);
    }
    if (z < half) out.push_back({lane, x.x, x.y, z, half});
  }
  return out;
}

}  // namespace velgrim
