#pragma once
// The procedural look of the track: low-poly models in flat colours, built once per kind and
// theme from the renderer's mesh builders and shared by every instance (one mesh, one draw
// call per model).
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "game/track/item_kinds.h"
#include "game/track/track_content.h"
#include "game/track/track_layout.h"

namespace vg {
class Mesh;
struct Material;
}  // namespace vg

namespace velgrim {

enum class EffectKind { sparkle, eatCoin, eatItem };

// The model of an item kind under `mesh` (markers have none).
void AttachItemLook(vg::World& world, vg::Object* mesh, TypeItems kind, const std::string& theme);
// A barrier's model under `model`; headlights (if any) under `lights`.
void AttachBarrierLook(vg::World& world, vg::Object* model, vg::Object* lights, const BarrierKindDef& kind,
                       const BarrierLayout& layout, int cars, bool ramp, const ThemeDef& theme);
// Rails, ground, fences and set pieces under `ground`; buildings and street props under
// `props` (the part hidden at the lowest effect level).
void AttachSegmentLook(vg::World& world, vg::Object* ground, vg::Object* props, const ThemeDef& theme,
                       const SegmentDef& segment, float fenceX);
// Lamps on the fence posts of a segment, lit in the fence light's red (their own object, so
// a ChangeLightFence can switch them).
vg::Object* AttachFenceLamps(vg::World& world, vg::Object* ground, float length, float fenceX);
// The balloon the hero carries up (the pickup's big sister), under `balloon`.
void AttachCarriedBalloonLook(vg::World& world, vg::Object* balloon);
// A bonus-road trap plate of `size` (width, length) under `plate`, its top at y 0 and its
// lane's track at plate-local x `trackX`.
void AttachTrapPlateLook(vg::World& world, vg::Object* plate, const ThemeDef& theme, vg::Vec2 size, float trackX);
// Shows a segment's set piece (a tunnel, a bridge) see-through or solid again: the camera
// fades one that stands between it and the hero. `span` is one of the piece's solids.
void SetSpanFaded(vg::Object* span, bool faded);
// The far city on the horizon (one mesh of tower blocks, white: `material` gives its colour and
// its fading), under a new object named "BackdropCity".
vg::Object* AttachBackdropCity(vg::World& world, const std::shared_ptr<vg::Material>& material);
// A pooled effect: its particle systems as children, its sound on a TrackEffect.
void BuildEffect(vg::World& world, vg::Object* effect, EffectKind kind);

// Shared materials: lit vertex colours, and self-lit for lights and lit windows.
const std::shared_ptr<vg::Material>& LitMaterial();
const std::shared_ptr<vg::Material>& GlowMaterial();

// Token models for missions and challenges: prototypes of templates named
// "Token/Mission/<n>" and "Token/Letter/<L>".
int MissionTokenCount();
void RegisterTokenTemplates();
std::string MissionTokenTemplate(int index);
std::string LetterTokenTemplate(char letter);

}  // namespace velgrim
