#pragma once
// The widget gallery: a scene ("Gallery") showing every interface widget on one 480 x 800
// page, with a sample line in each of the game's languages. Start it with --scene Gallery.
#include "engine/core/world.h"

namespace velgrim {

inline constexpr const char* kGallerySceneName = "Gallery";

// Registers the "Gallery" scene and its row template; call once at start-up.
void RegisterGalleryScene();
// Builds the gallery into a world (what the scene does).
void BuildGallery(vg::World& world);

}  // namespace velgrim
