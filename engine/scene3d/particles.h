#pragma once
// Billboard particles. The renderer advances every enabled system once per frame in the
// after-update phase (scaled game time unless unscaledTime), drawing all randomness from the
// effects stream vg::Random::Effects(), so effects never change a run.
#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/render/textures.h"
#include "engine/scene3d/registry.h"

namespace vg {

struct FloatRange {
  float min = 1, max = 1;
};

struct ParticleBurst {
  float time = 0;  // seconds into each cycle
  int count = 10;
};

enum class ParticleShape {
  Sphere,  // anywhere in a ball of `radius`, flying outwards in all directions
  Cone,    // from a disc of `radius`, flying along the object's up within coneAngle
};

class ParticleSystem : public Component {
 public:
  // Emission.
  float duration = 1;  // one cycle, seconds
  bool loop = true;
  bool playOnAwake = true;  // starts whenever the object becomes active
  float emissionRate = 10;  // particles per second while playing
  std::vector<ParticleBurst> bursts;
  int maxParticles = 100;
  // Each particle's start, drawn uniformly from the ranges.
  FloatRange lifetime{1, 1};
  FloatRange speed{1, 2};
  FloatRange size{0.2f, 0.3f};  // world units, full width
  Color startColor = Color::White();
  // Over its life: colour keys spread evenly from birth to death (times startColor; empty:
  // constant), the size multiplied from 1 to endSize, gravity as a multiple of 9.81 down.
  std::vector<Color> colorOverLife{Color::White(), Color{1, 1, 1, 0}};
  float endSize = 1;
  float gravity = 0;
  ParticleShape shape = ParticleShape::Cone;
  float coneAngle = 25;  // degrees
  float radius = 0;
  bool worldSpace = true;  // false: particles move with the object
  bool unscaledTime = false;
  TextureId texture = kNoTexture;  // none: a soft round spot
  bool additive = false;

  struct Particle {
    Vec3 position;  // world space, or local when !worldSpace
    Vec3 velocity;
    float age = 0, lifetime = 1, size = 1;
  };

  ~ParticleSystem() override;
  // Room for maxParticles now: a system built hidden and first shown during play then
  // allocates nothing when it starts.
  void Reserve();
  void Play();                    // restarts the cycle
  void Stop(bool clear = false);  // stops emitting; alive particles finish unless clear
  void Clear();
  void Emit(int count);           // now, even when stopped
  // Playing from Play until stopped, or (not looping) until the cycle is over and the last
  // particle has died. Emitting until stopped or the end of a cycle that does not loop.
  bool IsPlaying() const { return playing_; }
  bool IsEmitting() const { return emitting_; }
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  float totalDuration() const { return duration + lifetime.max; }
  const std::vector<Particle>& particles() const { return particles_; }
  Color ColorAt(float lifeFraction) const;

  // Advances by dt seconds (called by the renderer; tests may call it directly).
  void Simulate(float dt);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  int registrySlot_ = -1;
  RegistryRoom<ParticleSystem> registryRoom_;

 private:
  void Spawn();
  std::vector<Particle> particles_;
  float elapsed_ = 0;
  float emitDebt_ = 0;
  bool playing_ = false;
  bool emitting_ = false;
};

}  // namespace vg
