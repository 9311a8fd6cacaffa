#pragma once
// The main scene ("MainGame"): the main camera with the terrain chain, looking down the
// track, its light and the run interface, then the run flow (game/flow/flow_scene.h) with the
// pages and dialogs of the screen catalog. "TrackPreview" is the same scene running the chain
// in play status from the run camera's place, without hero or pages.
#include "engine/core/math.h"
#include "engine/core/world.h"

namespace velgrim {

class TerrainController;

struct MainSceneParts {
  vg::Object* camera = nullptr;        // "Main Camera": Camera, TerrainController, TrackAmbience
  TerrainController* chain = nullptr;
  vg::Object* light = nullptr;
  vg::Object* canvas = nullptr;        // run interface root (a canvas)
  vg::Object* scoreText = nullptr;     // registered as the record's textScorePlay
  bool resetChainOnStart = true;       // the main page's run reset takes this over
};

// Where the run camera sits behind the hero, and its angles (degrees).
inline constexpr vg::Vec3 kRunCameraPosition{0, 8.5f, -12.0f};
inline constexpr vg::Vec3 kRunCameraAngles{17, 0, 0};

MainSceneParts BuildMainGame(vg::World& world);
// Registers "MainGame" and "TrackPreview".
void RegisterMainScene();

}  // namespace velgrim
