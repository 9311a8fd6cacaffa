#pragma once
// Turns the track content into object trees: one template per segment (registered as
// "Terrain/<code>"), the pool holders the loading scene makes, and the sky-lane and effect
// pools.
#include <string>

#include "engine/core/world.h"
#include "game/track/track_content.h"

namespace velgrim {

std::string TerrainTemplateName(const std::string& code);

// Registers every segment of the content as a template (once per process is enough; calling
// again replaces them).
void RegisterTrackTemplates(const TrackContent& content);

// One segment's tree: TerrainInformation with its displays, insteads, coin groups, ground,
// fences, buildings and props.
vg::Object* BuildSegment(vg::World& world, const TrackContent& content, const SegmentDef& segment);

// The pool holder: CreatePoolTerrains with every template and every scene's codes.
vg::Object* CreatePoolTerrainsObject(vg::World& world, const TrackContent& content);
// The holder of the sky lane (HighItemsController) with its coin, item and effect pools.
vg::Object* CreatePoolOthersObject(vg::World& world, const TrackContent& content);

// Item and barrier objects as the segments and the sky lane use them.
vg::Object* BuildItem(vg::World& world, vg::Object* parent, TypeItems kind, const std::string& theme);
vg::Object* BuildBarrier(vg::World& world, vg::Object* parent, const TrackContent& content, const PlacedNode& node,
                         const std::string& theme);

}  // namespace velgrim
