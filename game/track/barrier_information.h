#pragma once
// What a barrier's collider part tells the hero's collision handling, and the kinds it uses.
//
// Every collider part of a barrier (on the layer "ZPL-Barrier") carries one
// BarrierInformation. The hero reads it on contact to decide whether the touch is a
// landing, a knock or a crash; the track only lays it out.
#include "engine/core/object.h"

namespace velgrim {

// How contacts with the part count.
enum class TypeBarrier : int {
  normal = 0,      // the side of the contact decides
  alwaysFall = 1,  // every contact is head-on, unless a wall flag makes it a side hit
  neverFall = 2,   // a contact from above is a landing; head-on in the hero's lane too (ramps)
  slowSpeed = 3,   // every contact is a slowing hit (a stumble, never the end of the run)
};

// The fall the hero makes when this part ends the run.
enum class TypeFalling : int {
  front = 0,
  back = 1,
  backScene = 2,
  policeCatch = 3,
};

class BarrierInformation : public vg::Component {
 public:
  bool supportSkis = false;  // on the hoverboard, a side contact rides up the wall
  TypeBarrier typeBarrier = TypeBarrier::normal;
  TypeFalling typeFalling = TypeFalling::back;
  bool isWallLeft = false;    // head-on or landing contacts count as a hit on the hero's left
  bool isWallRight = false;   // ... on the right (tested after isWallLeft)
  bool neverDestroy = false;  // never cleared around the hero; counts as ground for its probe
  vg::Object* parentBarrier = nullptr;  // barrier root hidden and reset when the part is cleared

  void Start() override {
    if (!parentBarrier) parentBarrier = gameObject();
  }
  // The barrier root this part belongs to, also before Start has run.
  vg::Object* ParentBarrier() const { return parentBarrier ? parentBarrier : gameObject(); }
};

}  // namespace velgrim
