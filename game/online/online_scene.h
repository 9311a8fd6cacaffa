#pragma once
// The online race in the main scene: the room manager, the race camera that renders the live
// picture, the opponent panel in the run's interface and the result stage.
#include "engine/core/world.h"

namespace velgrim {

class PageMainGame;

// Builds the race's parts beside the main page (after BuildMainPage) under the main camera.
void BuildOnlineRace(vg::World& world, PageMainGame& page, vg::Object* mainCamera);

// With the built-in player: it goes online from the main page and races (--autoplay --race).
void SetAutoplayRaces(bool on);
bool AutoplayRaces();

// The player's own picture when no social network gives one: the file VELGRIM_AVATAR names
// (PNG or JPEG), cut square and made at most 128 x 128. Nothing when unset or unreadable.
void LoadDesktopAvatar();

}  // namespace velgrim
