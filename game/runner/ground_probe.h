#pragma once
// The height of the first solid surface straight below a point, for the look (the blob shadow).
#include "engine/core/math.h"

namespace velgrim {

// True with *y set when a collider of `layerMask` lies within maxDistance below `from`.
bool GroundHeightBelow(vg::Vec3 from, float maxDistance, int layerMask, float* y);
// The mask of the terrain layer (roads, roofs, plates).
int TerrainLayerMask();

}  // namespace velgrim
