#pragma once
// Procedural low-poly bodies: head, torso and limbs as separate child objects ("bones")
// under "Model/Body", each a bevelled box or capsule in the character's colours, with the
// keyframed clips every animation kind needs. Boards are flat bevelled decks; power-up
// models (shoes, magnet, jetpack, hoverbike) carry their mounting tables.
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "game/runner/character_data.h"

namespace vg {
class AnimationClip;
}

namespace velgrim {

class HeroController;
class EnemyController;

// Names of the bones power-up models attach to.
inline constexpr const char* kBoneBoard = "BoardPoint";
inline constexpr const char* kBoneBack = "BackPoint";
inline constexpr const char* kBoneHandR = "HandR";
inline constexpr const char* kBoneFootL = "FootL";
inline constexpr const char* kBoneFootR = "FootR";
inline constexpr const char* kBoneSeat = "SeatPoint";

// A playable hero: the rig (body, shape, markers, HeroController) with the body of `data`,
// its clips in every slot and its board template `board`.
HeroController* BuildHero(vg::World& world, const CharacterData& data, const BoardData& board);
// The chaser: a guard with its own body and clips.
EnemyController* BuildChaser(vg::World& world);

// Registers the templates "Board<id>" for every board of the catalogue, "ItemShoeLeft",
// "ItemShoeRight", "ItemMagnet", "ItemRocket", "ItemCable"; and makes inactive prototype
// objects of the five power-up models, stored in the record's item fields.
void RegisterRunnerTemplates(vg::World& world);

// The body alone under `parent` (menus and previews use it too).
vg::Object* BuildBody(vg::World& world, vg::Object* parent, const BodyLook& look);

}  // namespace velgrim
