#pragma once
// Puts the run flow into the main scene: the main page on the main camera, the pages and
// dialogs of the catalog, the hero's touches and the cast the flow drives, wired to the parts
// the scene has (the terrain chain, its score text).
namespace vg {
class World;
}

namespace velgrim {

struct MainSceneParts;

// Only in the game's own scene ("MainGame"); the track's preview runs without pages.
void AddRunFlow(vg::World& world, MainSceneParts& parts);

}  // namespace velgrim
