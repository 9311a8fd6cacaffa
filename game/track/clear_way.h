#pragma once
// Clearing the way around the hero (a continue, a hoverboard taking a hit): every barrier
// and item within a radius is reset and hidden, except barriers never to be cleared and the
// gate and tunnel markers.
#include "engine/core/math.h"

namespace velgrim {

void ClearWayAround(vg::Vec3 center, float radius);

}  // namespace velgrim
