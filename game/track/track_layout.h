#pragma once
// Where the parts of a segment's content go: the collider parts of each barrier kind, the
// coin positions of a coin pattern, an item's position. The segment builder and the
// passability check both read these, so what the hero meets is what the check proved.
#include <vector>

#include "engine/core/math.h"
#include "game/track/track_content.h"

namespace velgrim {

inline constexpr float kCoinLift = 1.0f;  // coin centre above the surface it floats over
inline constexpr float kItemLift = 1.2f;

struct ColliderPart {
  enum class Role { body, beam, post, roof, ramp, wall, cones };
  Role role = Role::body;
  vg::Vec3 center;          // relative to the barrier root (at ground level, centre of its length)
  vg::Vec3 size{1, 1, 1};
  bool terrain = false; // layer "ZPL-Terrain" (surfaces to stand on), else "ZPL-Barrier"
  TypeBarrier typeBarrier = TypeBarrier::normal;
  TypeFalling typeFalling = TypeFalling::back;
  bool supportSkis = false;
  bool neverDestroy = false;
  // Roofs and ramps: the walkable top surface from (z0, y0) to (z1, y1), relative to the root.
  // A ramp is a wedge of `size` rising toward +z.
  float surfaceZ0 = 0, surfaceY0 = 0, surfaceZ1 = 0, surfaceY1 = 0;
};

struct BarrierLayout {
  float lengthBarrier = 0;  // whole extent along z; the root sits at its centre
  float trainStart = 0;     // trains: near end of the first car, relative to the root
  std::vector<ColliderPart> parts;
};

BarrierLayout LayoutBarrier(const BarrierKindDef& kind, int cars, bool ramp);

// Segment-local positions (segment centre at the origin) of the coins of a coin node.
std::vector<vg::Vec3> CoinPositions(const PlacedNode& coins);
vg::Vec3 ItemPosition(const PlacedNode& item);
// The barrier root's segment-local position.
vg::Vec3 BarrierPosition(const PlacedNode& barrier);

// The road surface of a segment in rectangles (x0 < x1, z0 < z1, segment-local, at y 0): one
// piece across the whole width, or - on a segment with trap plates - the three lane strips,
// each with a hole where a plate lies. `halfWidth` is half the surface's width.
struct GroundPiece {
  int lane = 0;  // the strip's lane; 0 also for the single whole piece
  float x0, x1, z0, z1;
};
std::vector<GroundPiece> GroundPieces(const SegmentDef& segment, float halfWidth);
// The strip of a lane across the surface (the outer strips reach the edges).
vg::Vec2 LaneStrip(int lane, float halfWidth);
// The set pieces over the track, centred on their segment: what is drawn and what is solid.
struct TunnelShape {
  float width = 21.6f;   // across the track, walls included
  float length = 0;      // of the roof along the track
  float roofY = 13.0f, roofHeight = 6.0f;    // the roof slab (its underside at 10)
  float blockY = 20.0f, blockHeight = 8.0f;  // the building standing on it (its top at 24, under the sky lane)
};
inline TunnelShape TunnelShapeFor(float segmentLength) {
  TunnelShape t;
  t.length = segmentLength - 12;
  return t;
}
struct BridgeShape {
  float width = 36.0f;
  float depth = 7.0f;
  float deckY = 12.7f, deckHeight = 1.4f;  // its underside at 12
};

}  // namespace velgrim
