#pragma once
// How long a timed power-up lasts: its duration range widened by its upgrade level, a
// whole number of seconds drawn from it, counted in physics steps.
#include "engine/core/math.h"
#include "engine/core/random.h"

namespace velgrim {

// The range (x, y) plus perLevel × level on both ends.
constexpr vg::Vec2 DurationWithLevel(vg::Vec2 range, int level, float perLevel) {
  return {range.x + perLevel * static_cast<float>(level), range.y + perLevel * static_cast<float>(level)};
}

// Seconds as physics steps, rounded up; a quotient within float noise of a whole number
// counts as that number (3 s at 0.02 s are 150 steps, not 151).
int SecondsToSteps(float seconds, float stepLength);

// A uniform real between x and y, rounded to the nearest whole second (halves to even).
int DrawWholeSeconds(vg::Vec2 range, vg::Pcg32& rng);

}  // namespace velgrim
