#pragma once
// Scene components that give the run its look without touching the game: the slow random
// bending of the world, the height fog of the balloon flight, the turning sky and the hero's
// blob shadow following the ground below it (the fence lights are the track's,
// game/track/track_ambience.h).
#include <memory>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vg {
class BlobShadow;
struct Material;
}  // namespace vg

namespace velgrim {

// CurvedController: each of the bend's four values (horizontal and vertical bend, horizontal
// and vertical bias) drifts at a random rate, scaled by the game speed, until it meets one of
// its bounds, then draws a new rate. Only while a run plays; frozen otherwise. While its
// object is inactive (the world-bending setting off) the world is flat.
class CurvedController : public vg::Component {
 public:
  float maxXBend = 2.6f, minXBend = -2.6f;
  float maxYBend = 2.4f, minYBend = 0.5f;
  float maxXBias = 24, minXBias = 0;
  float maxYBias = 26, minYBias = 4;
  vg::Vec2 speedXBend{-0.01f, 0.01f}, speedYBend{-0.01f, 0.01f};
  vg::Vec2 speedXBias{-0.01f, 0.01f}, speedYBias{-0.01f, 0.01f};

  // The values now, as the renderer's bending stage takes them.
  float xBend() const { return channels_[0].value; }
  float yBend() const { return channels_[1].value; }
  float xBias() const { return channels_[2].value; }
  float yBias() const { return channels_[3].value; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

 private:
  void Centre();  // every value at the middle of its bounds
  struct Channel {
    float value = 0;
    bool running = false;  // mesRun...
    float step = 0;        // value...
  };
  void Apply() const;
  Channel channels_[4];
};

// ChangeHeightFog: enabled only during the balloon flight. The higher the hero, the nearer
// the fog closes in and the fainter the backdrop city, down to the fog's lower limits.
class ChangeHeightFog : public vg::Component {
 public:
  float maxHeight = 50;
  vg::Vec2 fogOrigin{70, 130};  // resting fog start and end
  vg::Vec2 fogMinValue{0, 30};  // lower limits
  std::shared_ptr<vg::Material> matBGFakeCity;  // the backdrop (may be null)
  vg::Color colorOrigin = vg::Color::White();

  void ResetValue();
  void FixedUpdate() override;
};

// RotateSkyBox: the sky's panorama turns with the game clock, unless effects are at their
// lowest.
class RotateSkyBox : public vg::Component {
 public:
  float speed = 1;  // degrees per second
  void Update() override;
};

// ShadowFixed: the hero's blob shadow lies on whatever ground is below it (a roof, the road, a
// bonus-road plate), within 50 units; hidden with nothing below and on the way to the bonus
// road.
class ShadowFixed : public vg::Component {
 public:
  vg::BlobShadow* shadowShow = nullptr;
  vg::Vec3 pointRaycast{0, 1, 0};  // the ray's origin, relative to the hero
  int colliderAllow = 0;           // layer mask; 0: the terrain layer

  void SetActiveShadow(bool value);
  void RemoveShadow();
  bool shown() const;
  float groundHeight() const;  // where the shadow lies now

  void Update() override;

 private:
  bool wanted_ = true;
};

// BackdropCity: keeps the far city at the horizon's distance ahead of `camera`, on the ground,
// so the run never reaches it and a climbing balloon sees it sink and fade.
class BackdropCity : public vg::Component {
 public:
  vg::Object* camera = nullptr;
  float distance = 330;
  void LateUpdate() override;
};

// PlayAudioOnEnable: the bonus-text sound each time its object shows (the banners over a run:
// a bonus road, a win, a loss).
class PlayAudioOnEnable : public vg::Component {
 public:
  void OnEnable() override;
};

// Gives `caster` a blob shadow of that size that lies on the ground below it.
ShadowFixed* AttachGroundShadow(vg::Object* caster, float width, float length);

}  // namespace velgrim
