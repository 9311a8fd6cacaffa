/*
 * Casts a ray straight down and reports the height of the first collider hit; triggers are ignored
 * and a miss leaves *y untouched.
 */
#include "game/runner/ground_probe.h"

#include "engine/physics/physics.h"

namespace velgrim {

bool GroundHeightBelow(vg::Vec3 from, float maxDistance, int layerMask, float* y) {
  vg::RaycastHit hit;
  if (!vg::Physics::Raycast(from, {0, -1, 0}, hit, maxDistance, layerMask, vg::QueryTriggerInteraction::Ignore)) return false;
  if (y) *y = hit.point.y;
  return true;
}

int TerrainLayerMask() { return 1 << vg::Layers::kTerrain; }

}  // namespace velgrim
