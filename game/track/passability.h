#pragma once
// Proof that a segment can be run through, for every way its barriers may show.
//
// The model, in track units along z (the hero's distance through the segment):
//  - The track is cut into slices of PassModel::slice. Per lane and slice a cell is free,
//    blocked-low (a jump clears it), blocked-high (a duck passes under it) or blocked-full;
//    it may also carry a surface to stand on (train roof, ramp).
//  - The hero is in one lane, on the ground or up on a surface. Per step it can run on;
//    run onto a ramp whose foot is in its lane; jump (jumpTime: the whole flight over free
//    or low cells, low ones only in the middle part of the flight, landing on a free cell);
//    duck (duckTime over free or high cells); change to a neighbouring lane
//    (laneChangeTime, both lanes free, or both surfaces, the whole time); or run off the
//    end of a surface and drop onto free ground.
//  - Distances are time times track speed, checked at the lowest and the highest game
//    speed, so a jump is short at the start of a run and long at top speed.
//  - An oncoming train blocks its lane from its far end back to where it can meet the hero
//    (it drives toward the hero from the moment it is within range).
//  - Every segment ends with tailFree units without barriers, and the check starts that
//    far before the segment in every lane, so segments chain in any order.
// A segment passes when from every lane at its start some path reaches its end, for every
// combination of shown and hidden barriers (percentShow between 1 and 99 gives both;
// a hidden barrier shows its stand-by object instead).
#include <string>

#include "game/state/run_tuning.h"
#include "game/track/track_content.h"

namespace velgrim {

inline constexpr float kPhysicsStepsPerSecond = 50;

struct PassReport {
  bool ok = true;
  int combinations = 0;  // shown/hidden combinations checked
  std::string problem;   // first failure, readable
};

// At the run tuning's start and top speed; oncoming barriers start within its
// movingBarriersStart (the game's rangeRunObj).
PassReport CheckSegmentPassable(const TrackContent& content, const SegmentDef& segment, const RunTuning& run);

// How far (along the track) an oncoming barrier closes in before it meets the hero, when it
// starts moving `startRange` ahead.
float OncomingReach(float numEditSpeed, float speedMove, float startRange);

}  // namespace velgrim
