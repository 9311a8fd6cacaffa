#pragma once
// The physical part of a hero: the root with its rigid body and HeroController, the
// collision-shape holder and the ray marker. The body's look (Part of character_body.h) is
// added under "Model".
#include "engine/core/world.h"
#include "game/runner/character_data.h"

namespace velgrim {

class HeroController;

// Makes the hero root named `name` at the origin, on the "ZPL-Hero" layer.
HeroController* MakeHeroRig(vg::World& world, const CharacterData& data, const std::string& name = "Hero");

}  // namespace velgrim
