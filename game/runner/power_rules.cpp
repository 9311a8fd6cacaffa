/*
 * Turns a power-up kind and its upgrade level into a duration range, publishes changes of the
 * head-start permission and looks up item icons. Levels and base times are read from Modules at
 * each call, so an upgrade counts from the next call on.
 */
#include "game/runner/power_rules.h"

#include "game/runner/power_timing.h"
#include "game/core/game_events.h"
#include "game/state/modules.h"

namespace velgrim {

vg::Vec2 GetTimeItemUse(TypeItems codeItem) {
  const float per = Modules::timeAddPerLevel;
  switch (codeItem) {
    case TypeItems::sneaker: return DurationWithLevel(Modules::timeUsePower, Modules::levelUpgradePower, per);
    case TypeItems::magnet: return DurationWithLevel(Modules::timeUseMagnet, Modules::levelUpgradeMagnet, per);
    case TypeItems::jetpack: return DurationWithLevel(Modules::timeUseRocket, Modules::levelUpgradeRocket, per);
    case TypeItems::xpoint: return DurationWithLevel(Modules::timeUseXPoint, Modules::levelUpgradeXPoint, per);
    case TypeItems::hoverbike: return DurationWithLevel(Modules::timeUseCable, Modules::levelUpgradeCable, per);
    default: return DurationWithLevel(Modules::timeUseSkis, Modules::levelUpgradeSkis, per);
  }
}

void SetAllowHoverbike(bool valueSet) {
  if (valueSet == Modules::allowUseHoverbike) return;
  Modules::allowUseHoverbike = valueSet;
  Publish(events::HoverbikeAllowedChanged{valueSet});
}

// The sign is tested before the cast, as a negative index would become a huge size_t. With three
// icons, -1 and 3 both give kNoTexture.
vg::TextureId ItemIcon(int index) {
  const auto& icons = Modules::listIconItem;
  return index >= 0 && static_cast<size_t>(index) < icons.size() ? icons[static_cast<size_t>(index)] : vg::kNoTexture;
}

}  // namespace velgrim
