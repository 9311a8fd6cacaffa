#pragma once
// The corners of what is drawn of an object tree: the eight corners of the bounds of every
// enabled mesh under an active object, in the world. The camera frames the hero's body by
// them, and the view audit checks them.
#include "engine/scene3d/scene3d.h"

namespace velgrim {

template <class Fn>
void ForEachDrawnCorner(const vg::Object& o, Fn&& fn) {
  if (!o.activeInHierarchy()) return;
  const auto* r = o.GetComponent<vg::MeshRenderer>();
  if (r && r->enabled() && r->mesh && !r->mesh->positions.empty()) {
    const vg::Bounds& b = r->mesh->bounds();
    const vg::Mat4 m = o.transform.LocalToWorld();
    for (int i = 0; i < 8; ++i)
      fn(m.TransformPoint({b.center.x + ((i & 1) ? b.extents.x : -b.extents.x),
                           b.center.y + ((i & 2) ? b.extents.y : -b.extents.y),
                           b.center.z + ((i & 4) ? b.extents.z : -b.extents.z)}));
  }
  for (const vg::Object* child : o.children()) ForEachDrawnCorner(*child, fn);
}

}  // namespace velgrim
