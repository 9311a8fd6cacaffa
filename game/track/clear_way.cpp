/*
 * Collects the colliders in a sphere, triggers included, and switches off the barrier root or item
 * behind each one.
 */
#include "game/track/clear_way.h"

#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/item_kinds.h"

namespace velgrim {

void ClearWayAround(vg::Vec3 center, float radius) {
  static std::vector<vg::Collider*> found;  // reused: clearing allocates nothing in steady state
  found.clear();
  vg::Physics::OverlapSphere(center, radius, vg::Physics::kAllLayers, found, vg::QueryTriggerInteraction::Collide);
  for (vg::Collider* c : found) {
    vg::Object* o = c ? c->gameObject() : nullptr;
    if (!o || o->destroyed()) continue;
    if (auto* part = o->GetComponent<BarrierInformation>()) {
      if (part->neverDestroy) continue;
      vg::Object* barrier = part->ParentBarrier();
      // Stops the controller before its root is hidden. Several parts of one barrier may be found,
      // and repeating both calls gives the same result.
      if (auto* ctl = barrier->GetComponent<BarrierController>()) ctl->ResetBarrier();
      barrier->SetActive(false);
    } else if (auto* item = o->GetComponent<ItemInformation>()) {
      if (IsMarkerItem(item->typeItem)) continue;
      item->ResetItem();
      o->SetActive(false);
    }
  }
  // Keeps the capacity but drops the pointers, so the static list holds no objects between calls.
  found.clear();
}

}  // namespace velgrim
