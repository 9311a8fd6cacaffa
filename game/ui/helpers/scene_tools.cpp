/*
 * Scene-tree, timing and template helpers that keep no state of their own. The layer name is
 * resolved to a number before the tree is walked, and the short form of the step count takes its
 * step length from the running world. Copies are built from the prototype's name, not cloned from
 * the prototype object.
 */
#include "game/ui/helpers/scene_tools.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/layers.h"
#include "engine/ui/rect_transform.h"
#include "game/core/game_events.h"
#include "game/state/modules.h"

namespace velgrim {

vg::Object* FindChildByName(const vg::Object* obj, std::string_view name) {
  return obj ? obj->FindChildByName(name) : nullptr;
}

void SetLayer(vg::Object* parent, int layer, bool includeChildren) {
  if (!parent) return;
  parent->layer = layer;
  if (!includeChildren) return;
  for (vg::Object* child : parent->children()) SetLayer(child, layer, true);
}

bool SetLayer(vg::Object* parent, std::string_view layerName, bool includeChildren) {
  const int layer = vg::Layers::NameToLayer(layerName);
  if (layer < 0) {
    vg::LogWarn("ui-helpers", "no layer named '" + std::string(layerName) + "'");
    return false;
  }
  SetLayer(parent, layer, includeChildren);
  // A known layer name is not enough for true: with a null parent the call above did nothing.
  return parent != nullptr;
}

int SecondsToTimePerFrame(int seconds) {
  vg::World* w = vg::World::CurrentOrNull();
  return SecondsToTimePerFrame(seconds, w ? w->time.fixedDeltaTime : 0.02f);
}

int SecondsToTimePerFrame(int seconds, float stepLength) {
  // Written as a negated test so that a NaN step gives 0 as well.
  if (!(stepLength > 0)) return 0;
  const double q = static_cast<double>(seconds) / static_cast<double>(stepLength);
  const double whole = std::nearbyint(q);
  // The step is a float (0.02f is a little below 0.02), so 3 s read as 150.0000003 steps.
  if (std::fabs(q - whole) <= 1e-5 * std::max(1.0, std::fabs(q))) return static_cast<int>(whole);
  // A real fraction rounds up: 1 s of 0.03 s steps is about 33.3, so 34.
  return static_cast<int>(std::ceil(q));
}

int SensitivityOffset(int valueSensitivity) {
  // Clamping first keeps the result within -10 to +10; 47 gives 0.6, which rounds to 1.
  const int v = std::clamp(valueSensitivity, 0, 100);
  return static_cast<int>(std::nearbyint((50.0 - v) / 10.0 * 2.0));
}

void UpdateValueSensitivity() { Publish(events::SensitivityChanged{}); }

vg::Object* CopyOfTemplate(const vg::Object* prototype, vg::Object* parent) {
  if (!prototype) {
    vg::LogError("ui-helpers", "a template object the record should hold is not registered");
    return nullptr;
  }
  if (!vg::Templates::Has(prototype->name)) {
    vg::LogError("ui-helpers", "no template builder named '" + prototype->name + "'");
    return nullptr;
  }
  // The parent's world comes first, since the copy is to hang there; the prototype's serves only
  // without a parent.
  vg::World& w = parent ? parent->world() : prototype->world();
  return w.Instantiate(prototype->name, parent);
}

void SetRectWidth(vg::ui::RectTransform* rect, float width) {
  if (!rect) return;
  // Adding the difference leaves the share that stretched anchors contribute untouched: a size of
  // 180 with sizeDelta -20, set to 240, gets sizeDelta 40.
  rect->sizeDelta.x += width - rect->size().x;
}

}  // namespace velgrim
