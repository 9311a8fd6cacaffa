#include "game/track/track_ambience.h"

#include <cmath>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "engine/scene3d/scene3d.h"
#include "game/core/game_events.h"
#include "game/runner/world_ambience.h"
#include "game/state/modules.h"
#include "game/track/terrain_controller.h"
#include "game/track/terrain_information.h"
#include "game/track/track_content.h"

namespace velgrim {

namespace {

// Smooth value noise on a grid that wraps around horizontally (the panorama's seam).
float Noise(float x, float y, int period, uint32_t seed) {
  auto hash = [&](int ix, int iy) {
    ix = ((ix % period) + period) % period;
    uint32_t h = static_cast<uint32_t>(ix) * 374761393u + static_cast<uint32_t>(iy) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
  };
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = hash(x0, y0) + (hash(x0 + 1, y0) - hash(x0, y0)) * sx;
  const float b = hash(x0, y0 + 1) + (hash(x0 + 1, y0 + 1) - hash(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

}  // namespace

vg::TextureId CloudPanorama() {
  static vg::TextureId id = [] {
    constexpr int kW = 512, kH = 256;
    vg::Image img(kW, kH, 4);
    for (int y = 0; y < kH; ++y) {
      // Row 0 is the zenith, the middle row the horizon: clouds keep to a band above it.
      const float v = (static_cast<float>(y) + 0.5f) / kH;
      const float band = std::clamp((v - 0.22f) / 0.12f, 0.0f, 1.0f) * std::clamp((0.5f - v) / 0.05f, 0.0f, 1.0f);
      for (int x = 0; x < kW; ++x) {
        float n = 0, amp = 0.55f;
        for (int o = 0, period = 8; o < 4; ++o, period *= 2, amp *= 0.5f)
          n += amp * Noise(static_cast<float>(x) * period / kW, static_cast<float>(y) * period / kW * 2.2f, period,
                           static_cast<uint32_t>(o + 1));
        const float cloud = std::clamp((n - 0.5f) * 3.2f, 0.0f, 1.0f) * band;
        uint8_t* p = img.Row(y) + static_cast<size_t>(x) * 4;
        const auto shade = static_cast<uint8_t>(235 + 20 * cloud);
        p[0] = p[1] = shade;
        p[2] = 255;
        p[3] = static_cast<uint8_t>(cloud * 225);
      }
    }
    return vg::TextureRegistry::Get().Create(std::move(img), true, true);
  }();
  return id;
}

// ---- TrackAmbience ------------------------------------------------------------------------------

void TrackAmbience::Awake() {
  Listen<events::CurvedWorldChanged>([this](const events::CurvedWorldChanged&) {
    if (curvedWorld) curvedWorld->SetActive(Modules::curvedWorld == 1);
  });
  Listen<events::EffectLevelChanged>([this](const events::EffectLevelChanged&) { ApplyEffectLevel(); });
  // The flight's fog: on while the balloon climbs, gone once it has landed, and never left
  // on by a run that ends up there.
  auto fogOff = [this] {
    if (!heightFog) return;
    heightFog->ResetValue();
    heightFog->SetEnabled(false);
  };
  Listen<events::BalloonRising>([this](const events::BalloonRising&) {
    if (heightFog) heightFog->SetEnabled(true);
  });
  Listen<events::BalloonLanded>([fogOff](const events::BalloonLanded&) { fogOff(); });
  Listen<events::RunReset>([fogOff](const events::RunReset&) { fogOff(); });
}

void TrackAmbience::ApplyEffectLevel() {
  // The segments in view follow at once; the others when they next join the chain.
  if (!chain) return;
  for (vg::Object* o : chain->listShowTerrain)
    if (auto* info = o ? o->GetComponent<TerrainInformation>() : nullptr; info && info->objectTwoSide)
      info->objectTwoSide->SetActive(Modules::reducedEffect != 2);
}

void TrackAmbience::LateUpdate() {
  if (chain && chain->indexScenesNow != shown_) Apply(chain->indexScenesNow);
}

void TrackAmbience::Apply(int index) {
  shown_ = index;
  const TrackContent& c = GameTrackContent();
  if (index < 0 || index >= static_cast<int>(c.scenes.size())) return;
  const ThemeDef* t = c.Theme(c.scenes[static_cast<size_t>(index)].theme);
  if (!t) return;
  vg::RenderSettings& rs = vg::RenderSettings::Get();
  rs.fog.enabled = true;
  rs.fog.color = t->fog;
  rs.fog.start = fogStart;
  rs.fog.end = fogEnd;
  rs.sky.top = t->sky;
  rs.sky.horizon = t->fog;
  rs.sky.bottom = t->fog;
  rs.sky.exponent = 1.6f;
  rs.sky.texture = CloudPanorama();
  if (heightFog) {
    heightFog->fogOrigin = {fogStart, fogEnd};
    // The far city in the haze's own colour, a little deeper, so it reads as distance.
    const vg::Color f = t->fog;
    heightFog->colorOrigin = {f.r * 0.8f, f.g * 0.84f, f.b * 0.9f, 1};
    if (heightFog->matBGFakeCity && !heightFog->enabled()) heightFog->matBGFakeCity->color = heightFog->colorOrigin;
  }
}

// ---- ChangeLightFence ---------------------------------------------------------------------------

const FenceLightMaterials& FenceLights() {
  static const FenceLightMaterials m = [] {
    auto lamp = [](vg::Color c) {
      auto mat = vg::Material::Create(c);
      mat->lit = false;
      mat->emission = {c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, 1};
      return mat;
    };
    return FenceLightMaterials{lamp({1, 0.16f, 0.12f, 1}), lamp({0.2f, 1, 0.35f, 1}), lamp({1, 0.82f, 0.15f, 1})};
  }();
  return m;
}

void ChangeLightFence::OnEnable() {
  lightRedNow_ = true;
  lightGreenNow_ = lightYellowNow_ = false;
  Show(lightRed);
  Schedule();
}

// A countdown of its own rather than a timed call: the lamps change for as long as the game
// runs, and the frame loop allocates nothing for them.
void ChangeLightFence::Schedule() { untilChange_ = vg::Random::Effects().Range(timeChange.x, timeChange.y); }

void ChangeLightFence::Update() {
  untilChange_ -= world().time.deltaTime;
  if (untilChange_ > 0) return;
  Change();
  Schedule();
}

void ChangeLightFence::Change() {
  if (lightRedNow_) {
    lightRedNow_ = false;
    lightGreenNow_ = true;
    lightYellowNow_ = false;
    Show(lightGreen);
  } else if (lightGreenNow_) {
    lightGreenNow_ = false;
    if (lightYellow) {
      lightYellowNow_ = true;
      Show(lightYellow);
    } else {
      lightRedNow_ = true;
      Show(lightRed);
    }
  } else {
    lightYellowNow_ = false;
    lightRedNow_ = true;
    Show(lightRed);
  }
}

void ChangeLightFence::Show(const std::shared_ptr<vg::Material>& m) {
  if (auto* r = gameObject()->GetComponent<vg::MeshRenderer>(); r && m) r->material = m;
}

}  // namespace velgrim
