#include "game/track/track_ambience.h"

#include "engine/render/render_settings.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_content.h"

namespace velgrim {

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
}

}  // namespace velgrim
