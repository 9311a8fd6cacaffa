#pragma once
// The bonus road's cover: a full-screen panel that hides the switch to and from the bonus
// scenery. "TriOpen" fades it in; once it covers the screen its animator holds the state
// "BGEffectBonusRoadShow", which the hero waits for before it moves the world. "TriClose"
// fades it out, and the panel hides itself at the end.
namespace vg {
class Object;
}

namespace velgrim {

inline constexpr const char* kBonusCoverState = "BGEffectBonusRoadShow";

// Made hidden under `parent` (a rect of the run interface).
vg::Object* CreateBonusCover(vg::Object* parent);

}  // namespace velgrim
