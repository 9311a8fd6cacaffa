/*
 * Drives the look around the run: the bend of the world, fog and backdrop fade during flight, sky
 * rotation, ground shadows, a backdrop that follows the camera, and a bonus sound. The bend, fog
 * and sky parts write straight into the shared vg::RenderSettings, so the last writer of a value
 * wins. CurvedController and ChangeHeightFog step in FixedUpdate, each in one game status only,
 * while ShadowFixed probes the ground in Update and BackdropCity moves in LateUpdate.
 */
#include "game/runner/world_ambience.h"

#include <algorithm>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "engine/scene3d/scene3d.h"
#include "game/runner/ground_probe.h"
#include "game/state/modules.h"

namespace velgrim {

// ---- CurvedController ----------------------------------------------------------------------------

void CurvedController::Awake() {
  Centre();
  // The setting off at the start: the world stays flat until it is switched on.
  if (Modules::curvedWorld == 0) {
    vg::RenderSettings::Get().bend = {};
    gameObject()->SetActive(false);
  }
}

void CurvedController::Centre() {
  // Each channel is put halfway between its limits and stopped, so the next FixedUpdate in play
  // draws a new step. The render settings change only at the next Apply.
  channels_[0].value = (minXBend + maxXBend) * 0.5f;
  channels_[1].value = (minYBend + maxYBend) * 0.5f;
  channels_[2].value = (minXBias + maxXBias) * 0.5f;
  channels_[3].value = (minYBias + maxYBias) * 0.5f;
  for (Channel& c : channels_) c.running = false;
}

void CurvedController::OnEnable() { Apply(); }
void CurvedController::OnDisable() { vg::RenderSettings::Get().bend = {}; }

void CurvedController::Apply() const {
  vg::RenderSettings::Get().bend = {xBend(), yBend(), xBias(), yBias()};
}

void CurvedController::FixedUpdate() {
  if (Modules::statusGame != StatusGame::play) return;
  const vg::Vec2 speeds[4] = {speedXBend, speedYBend, speedXBias, speedYBias};
  const float lows[4] = {minXBend, minYBend, minXBias, minYBias};
  const float highs[4] = {maxXBend, maxYBend, maxXBias, maxYBias};
  for (int i = 0; i < 4; ++i) {
    Channel& c = channels_[i];
    if (!c.running) {
      // Cosmetic: the drift never changes a run.
      c.step = vg::Random::Effects().Range(speeds[i].x, speeds[i].y) * Modules::speedGame;
      c.running = true;
      continue;
    }
    // Drawing a step and moving take separate ticks. With value 0.9, step 0.4 and a limit of 1,
    // the sum 1.3 is cut to 1 and the channel stops; the next tick only draws a new step, at the
    // game speed of that moment.
    c.value += c.step;
    if (c.value > highs[i]) {
      c.value = highs[i];
      c.running = false;
    } else if (c.value < lows[i]) {
      c.value = lows[i];
      c.running = false;
    }
  }
  Apply();
}

// ---- ChangeHeightFog -----------------------------------------------------------------------------

void ChangeHeightFog::ResetValue() {
  vg::FogSettings& fog = vg::RenderSettings::Get().fog;
  fog.start = fogOrigin.x;
  fog.end = fogOrigin.y;
  if (matBGFakeCity) matBGFakeCity->color = colorOrigin;
}

void ChangeHeightFog::FixedUpdate() {
  vg::Object* hero = Modules::mainCharacter;
  if (!hero || Modules::statusGame != StatusGame::flyScene) return;
  const float a = hero->transform.position().y / maxHeight;
  vg::FogSettings& fog = vg::RenderSettings::Get().fog;
  // With maxHeight 100, a hero at height 25 leaves 0.75 of the original distance; above maxHeight
  // the factor turns negative, and fogMinValue is the floor.
  fog.start = std::max(fogMinValue.x, fogOrigin.x * (1 - a));
  fog.end = std::max(fogMinValue.y, fogOrigin.y * (1 - a));
  if (matBGFakeCity) {
    vg::Color c = colorOrigin;
    c.a = std::max(0.0f, 1 - a);
    matBGFakeCity->color = c;
  }
}

// ---- RotateSkyBox --------------------------------------------------------------------------------

void RotateSkyBox::Update() {
  if (Modules::reducedEffect > 1) return;
  // Set from the clock rather than added up, so the angle does not depend on the frame rate.
  vg::RenderSettings::Get().sky.rotation = static_cast<float>(world().time.time) * speed;
}

// ---- ShadowFixed ---------------------------------------------------------------------------------

void ShadowFixed::SetActiveShadow(bool value) {
  // Kept apart from the shadow's enabled flag, because Update turns that off where no ground is
  // found and on again later, and must not revive a shadow switched off here.
  wanted_ = value;
  if (shadowShow) shadowShow->SetEnabled(value);
}

void ShadowFixed::RemoveShadow() {
  if (shadowShow) world().Destroy(shadowShow);
  shadowShow = nullptr;
}

bool ShadowFixed::shown() const { return shadowShow && shadowShow->enabled(); }
float ShadowFixed::groundHeight() const { return shadowShow ? shadowShow->groundHeight : 0; }

ShadowFixed* AttachGroundShadow(vg::Object* caster, float width, float length) {
  auto* shadow = caster->AddComponent<vg::BlobShadow>();
  shadow->caster = caster;
  shadow->width = width;
  shadow->length = length;
  auto* fixed = caster->AddComponent<ShadowFixed>();
  fixed->shadowShow = shadow;
  return fixed;
}

void ShadowFixed::Update() {
  if (!shadowShow || !wanted_) return;
  if (Modules::statusGame == StatusGame::bonusEffect) {
    shadowShow->SetEnabled(false);
    return;
  }
  // A colliderAllow of 0 selects the terrain layers.
  const int mask = colliderAllow != 0 ? colliderAllow : TerrainLayerMask();
  float ground = 0;
  if (!GroundHeightBelow(transform().position() + pointRaycast, 50, mask, &ground)) {
    shadowShow->SetEnabled(false);
    return;
  }
  shadowShow->groundHeight = ground + 0.1f;
  shadowShow->SetEnabled(true);
}

void BackdropCity::LateUpdate() {
  if (!camera) return;
  const vg::Vec3 eye = camera->transform.position();
  // The height stays at 0, so the backdrop does not rise with the camera.
  transform().SetPosition({eye.x, 0, eye.z + distance});
}

void PlayAudioOnEnable::OnEnable() { Modules::PlayAudioClipFree(Modules::audioBonusText); }

}  // namespace velgrim
