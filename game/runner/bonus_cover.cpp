/*
 * Builds the full-screen cover as one inactive panel: a dark image, a burst and a disc under one
 * canvas group, and an animator that runs the fades by itself. The path is Clear, Open on TriOpen,
 * the covering state when Open ends, then Close on TriClose. The panel comes back inactive, so it
 * must be activated before it can show.
 */
#include "game/runner/bonus_cover.h"

#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/flow/flow_art.h"

namespace velgrim {

namespace {
constexpr float kFadeIn = 0.35f;
constexpr float kFadeOut = 0.45f;
const vg::Color kNight{0.16f, 0.06f, 0.31f, 1};
const vg::Color kGlow{1.0f, 0.82f, 0.29f, 1};
}  // namespace

vg::Object* CreateBonusCover(vg::Object* parent) {
  namespace ui = vg::ui;
  using ui::Layout;
  vg::World::BuildScope scope(parent->world());
  ui::Image* back = ui::CreateImage(parent, "PanelBGEffectBonus", Layout::Fill(), kNight);
  vg::Object* panel = back->gameObject();
  // Neither the images nor the group take touches, so input reaches what lies under the cover.
  back->raycastTarget = false;
  auto* group = panel->AddComponent<ui::CanvasGroup>();
  group->alpha = 0;
  group->blocksRaycasts = false;
  // A golden burst that opens out as the cover comes.
  ui::Image* ring = ui::CreateImage(panel, "Burst", Layout::At({0, 0}, {420, 420}), kGlow, art::Ring());
  ring->raycastTarget = false;
  ui::Image* core = ui::CreateImage(panel, "Core", Layout::At({0, 0}, {120, 120}), {1, 0.93f, 0.6f, 0.9f}, art::Disc());
  core->raycastTarget = false;

  auto open = vg::MakeClip("Open");
  open->Alpha("", 0, 0).Alpha("", kFadeIn, 1, vg::Interp::Smooth);
  open->Scale("Burst", 0, {0.2f, 0.2f, 1}).Scale("Burst", kFadeIn, {1.6f, 1.6f, 1}, vg::Interp::Smooth);
  // Starts on the values Open ends with, alpha 1 and burst scale 1.6, so the change of state
  // doesn't show as a jump.
  auto covering = vg::MakeClip(kBonusCoverState);
  covering->Alpha("", 0, 1).Scale("Burst", 0, {1.6f, 1.6f, 1}).Scale("Burst", 0.8f, {1.75f, 1.75f, 1});
  auto close = vg::MakeClip("Close");
  close->Alpha("", 0, 1).Alpha("", kFadeOut, 0, vg::Interp::Smooth);
  close->Scale("Burst", 0, {1.6f, 1.6f, 1}).Scale("Burst", kFadeOut, {3.0f, 3.0f, 1});
  // Keyed at the fade's end, 0.45 s; any earlier and the cover would vanish while still partly
  // visible.
  close->Active("", kFadeOut, false);
  auto clear = vg::MakeClip("Clear");
  clear->Alpha("", 0, 0);

  auto* anim = panel->AddComponent<vg::Animator>();
  // Real time: the cover runs the same whatever the game clock does.
  anim->useUnscaledTime = true;
  anim->AddState("Clear", clear, true);
  anim->AddState("Open", open);
  anim->AddState(kBonusCoverState, covering, true);
  anim->AddState("Close", close);
  anim->AddTransition("*", "Open").OnTrigger("TriOpen").NotToSelf();
  anim->AddTransition("Open", kBonusCoverState).AtEnd();
  anim->AddTransition("*", "Close").OnTrigger("TriClose").NotToSelf();
  panel->SetActive(false);
  return panel;
}

}  // namespace velgrim
