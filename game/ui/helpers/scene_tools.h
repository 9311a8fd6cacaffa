#pragma once
// Small scene-tree and timing helpers shared by the pages and the run.
#include <string_view>

#include "engine/core/object.h"

namespace vg::ui {
class RectTransform;
}

namespace velgrim {

// Depth-first search below obj in child order: each child's own name is tested before its
// descendants, and the first match wins. Null for a null obj or no match (obj itself is
// never a match). Objects already destroyed this frame are skipped.
vg::Object* FindChildByName(const vg::Object* obj, std::string_view name);

// Puts parent on the named layer (vg::Layers: "Default", "ZPL-Night", …) and, with
// includeChildren, every descendant too. An unknown name changes nothing and returns false.
bool SetLayer(vg::Object* parent, std::string_view layerName, bool includeChildren);
void SetLayer(vg::Object* parent, int layer, bool includeChildren);

// Whole seconds as physics steps, rounded up. A quotient that is a whole number but for
// float noise counts as that number (3 s of 0.02 s steps are 150, not 151). The first form
// uses the physics step of the running world; a step of 0 or less gives 0.
int SecondsToTimePerFrame(int seconds);
int SecondsToTimePerFrame(int seconds, float stepLength);

// The change of the swipe thresholds for a sensitivity setting: the nearest int to
// (50 - value) / 10 * 2, halves to even. 60 gives -2, 100 gives -10, 0 gives +10. Values
// outside the slider's 0..100 (a damaged setting) count as the nearest end.
int SensitivityOffset(int valueSensitivity);
// The sensitivity setting changed: every swipe recogniser of the scene takes thresholds =
// their base values + SensitivityOffset(Modules::valueSensitivity) (events::SensitivityChanged).
void UpdateValueSensitivity();

// A fresh copy of a template object registered in the record (a hidden prototype whose name
// is the name of its builder in vg::Templates), made under parent. Null (and an error in
// the log) when the prototype is null or no builder has its name.
vg::Object* CopyOfTemplate(const vg::Object* prototype, vg::Object* parent);

// Sets a widget's width in canvas units, whatever its anchors (its height stays).
void SetRectWidth(vg::ui::RectTransform* rect, float width);

}  // namespace velgrim
