#pragma once
// Keeping the camera out of the scenery: where a span (a tunnel's roof, a bridge) would stand
// between the camera and the hero, the camera drops under it; where any other solid piece of
// the track (a train, a barrier) would hold the camera, it rises over it or comes in along
// the line towards the hero, whichever is the shorter way.
#include <vector>

#include "engine/core/math.h"

namespace vg {
class Collider;
class Object;
}  // namespace vg

namespace velgrim {

// The eye moved as little as needed so that, with `clearance` kept on every side, no span
// overhead crosses the line from `focus` (the hero) to it and no scenery collider holds it,
// each at its pose now. A span coming towards the eye (the track moves along -z) has it under
// its face by the time the face arrives, from `ahead` units before. `scratch` holds the
// candidates (its capacity is kept).
vg::Vec3 ClearView(vg::Vec3 focus, vg::Vec3 eye, float clearance, float ahead, std::vector<vg::Collider*>& scratch);

// The spans (kSpanTag solids) that a segment from `eye` to one of the `count` targets passes
// through at their pose now, each once, at most `max` of them, into `out`; their count.
int SpansBetween(vg::Vec3 eye, const vg::Vec3* targets, int count, std::vector<vg::Collider*>& scratch,
                 vg::Object** out, int max);

}  // namespace velgrim
