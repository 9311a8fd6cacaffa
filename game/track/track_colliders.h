#pragma once
// Collision shapes of the track, on the layers the hero expects: surfaces to stand on
// ("ZPL-Terrain"), barrier parts ("ZPL-Barrier"), items as triggers. Segments carry no
// bodies: their colliders follow the segment as it moves.
#include "engine/core/object.h"
#include "game/track/item_kinds.h"
#include "game/track/track_layout.h"

namespace velgrim {

// A barrier part: a unit box scaled by its object, or the wedge of a ramp.
void AttachBarrierCollider(vg::Object* part, const ColliderPart& shape);
// A fence beside the outer lanes (barrier layer, scaled unit box).
void AttachFenceCollider(vg::Object* fence);
// Ground and set-piece ceilings (terrain layer, scaled unit box).
void AttachGroundCollider(vg::Object* slab);
// The tag of a span: a solid over the track with open track under it (a tunnel's roof and
// the building on it, a bridge deck). The camera passes under spans.
inline constexpr const char* kSpanTag = "Span";
// A set piece's solid over the track: a ground collider tagged as a span.
void AttachSpanCollider(vg::Object* piece);
// The pickup trigger of an item.
void AttachItemTrigger(vg::Object* item, TypeItems kind);

}  // namespace velgrim
