#pragma once
// The rules barriers and items share when their segment starts them.
#include "engine/core/object.h"

namespace velgrim {

// The tutorial and the game status decide whether a barrier or item may show at all:
// in play it may; while the hero stands at the menu, takes off or is led onto the bonus
// road only what lies beyond rangeTakeOff (nearZ is the near end along the track).
bool StartAllowedByStatus(float nearZ);

// Shows a stand-by object and starts it: as a barrier, as an item, or as a group whose
// children are items.
void StartStandBy(vg::Object* other);

}  // namespace velgrim
