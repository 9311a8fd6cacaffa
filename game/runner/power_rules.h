#pragma once
// The rules of the timed power-ups the hero owns: how long each kind lasts with its upgrade
// level, and whether the head start may be used. The timer bars themselves are the
// interface's (game/ui/helpers/power_bars.h); the hero fills their hooks.
#include "engine/core/math.h"
#include "engine/render/textures.h"
#include "game/track/item_kinds.h"

namespace velgrim {

// Duration range of a power-up kind with its upgrade level added at both ends.
vg::Vec2 GetTimeItemUse(TypeItems codeItem);
// Whether the head start may be used now; tells the in-run button when it changes.
void SetAllowHoverbike(bool valueSet);
// The icon of listIconItem at index, or none when the icons are not registered.
vg::TextureId ItemIcon(int index);

}  // namespace velgrim
