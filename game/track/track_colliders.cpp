/*
 * Gives each freshly built object its physics layer and its collider while the track builder
 * assembles the tree. Most boxes keep their default size and take their extent from the object's
 * scale, while ramps and item triggers carry their own measures.
 */
#include "game/track/track_colliders.h"

#include "engine/physics/collider.h"
#include "engine/physics/layers.h"

namespace velgrim {

void AttachBarrierCollider(vg::Object* part, const ColliderPart& shape) {
  part->layer = shape.terrain ? vg::Layers::kTerrain : vg::Layers::kBarrier;
  // BuildBarrier leaves a ramp part unscaled because its size goes into the wedge's vertices here;
  // scaling the object too would apply the size twice.
  if (shape.role == ColliderPart::Role::ramp) {
    auto* wedge = part->AddComponent<vg::MeshCollider>();
    wedge->vertices = vg::MeshCollider::Ramp(shape.size);
    return;
  }
  part->AddComponent<vg::BoxCollider>();
}

void AttachFenceCollider(vg::Object* fence) {
  fence->layer = vg::Layers::kBarrier;
  fence->AddComponent<vg::BoxCollider>();
}

void AttachGroundCollider(vg::Object* slab) {
  slab->layer = vg::Layers::kTerrain;
  slab->AddComponent<vg::BoxCollider>();
}

void AttachSpanCollider(vg::Object* piece) {
  AttachGroundCollider(piece);
  piece->tag = kSpanTag;
}

void AttachItemTrigger(vg::Object* item, TypeItems kind) {
  item->layer = vg::Layers::kDefault;
  switch (kind) {
    case TypeItems::nextGate:
    case TypeItems::startTunner:
    case TypeItems::endTunner: {
      // Markers span the whole track: whichever lane the hero is in, it passes them.
      auto* box = item->AddComponent<vg::BoxCollider>();
      box->isTrigger = true;
      // Height 10 around a centre at 3.8 reaches from 1.2 below the item's origin to 8.8 above it.
      box->size = {17, 10, 1.5f};
      box->center = {0, 3.8f, 0};
      return;
    }
    case TypeItems::trampoline: {
      auto* box = item->AddComponent<vg::BoxCollider>();
      box->isTrigger = true;
      box->size = {2.4f, 1.2f, 2.4f};
      box->center = {0, -0.6f, 0};
      return;
    }
    case TypeItems::roadBonus: {
      auto* box = item->AddComponent<vg::BoxCollider>();
      box->isTrigger = true;
      box->size = {3.6f, 3.0f, 1.0f};
      box->center = {0, 0.3f, 0};
      return;
    }
    default: {
      auto* s = item->AddComponent<vg::SphereCollider>();
      s->isTrigger = true;
      // A balloon's radius is twice a coin's, 1.6 against 0.8; other kinds without a case above
      // get 1.
      s->radius = kind == TypeItems::coin ? 0.8f : (kind == TypeItems::balloon ? 1.6f : 1.0f);
      return;
    }
  }
}

}  // namespace velgrim
