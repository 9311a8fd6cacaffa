#pragma once
// How long a timed power-up lasts: its duration range widened by its upgrade level.
#include "engine/core/math.h"

namespace velgrim {

// The range (x, y) plus perLevel × level on both ends.
constexpr vg::Vec2 DurationWithLevel(vg::Vec2 range, int level, float perLevel) {
  return {range.x + perLevel * static_cast<float>(level), range.y + perLevel * static_cast<float>(level)};
}

}  // namespace velgrim
