#pragma once
// The look of the terrain scene the chain runs in: each theme's sky and fog, the turning
// clouds, the fence lights of the segments; and the settings that change the look at once
// (world bending on or off, the effect level) and the flight's height fog, switched on and
// off with the balloon.
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/textures.h"

namespace vg {
struct Material;
}

namespace velgrim {

class TerrainController;
class ChangeHeightFog;

class TrackAmbience : public vg::Component {
 public:
  TerrainController* chain = nullptr;
  float fogStart = 70;
  float fogEnd = 130;
  vg::Object* curvedWorld = nullptr;  // the world-bending controller's object
  ChangeHeightFog* heightFog = nullptr;

  void Awake() override;
  void LateUpdate() override;
  // Sets sky and fog for terrain scene `index` of the game's content.
  void Apply(int index);

 private:
  void ApplyEffectLevel();
  int shown_ = -1;
};

// ChangeLightFence: the fence lamps of a segment switch red -> green -> yellow -> red (green ->
// red without a yellow), each after a random 5 to 10 s.
class ChangeLightFence : public vg::Component {
 public:
  std::shared_ptr<vg::Material> lightRed, lightGreen, lightYellow;
  vg::Vec2 timeChange{5, 10};

  // The colour lit now: 0 red, 1 green, 2 yellow.
  int lit() const { return lightRedNow_ ? 0 : lightGreenNow_ ? 1 : 2; }
  void Change();

  void OnEnable() override;
  void Update() override;

 private:
  void Show(const std::shared_ptr<vg::Material>& m);
  void Schedule();
  float untilChange_ = 0;
  bool lightRedNow_ = true;
  bool lightGreenNow_ = false;
  bool lightYellowNow_ = false;
};


// The fence lamps' three lights, shared by every segment (one material each).
struct FenceLightMaterials {
  std::shared_ptr<vg::Material> red, green, yellow;
};
const FenceLightMaterials& FenceLights();


// A panorama of soft clouds on clear sky (its alpha is the clouds), for the sky to turn.
vg::TextureId CloudPanorama();

}  // namespace velgrim
