/*
 * Spawns, moves and retires billboard particles. Simulate first ages and moves the living, then
 * walks the emission cycle, turning bursts and the steady rate into Emit calls, which spawn one
 * particle at a time up to maxParticles. Play rewinds the cycle that Simulate advances.
 */
#include "engine/scene3d/particles.h"

#include <cmath>

#include "engine/core/random.h"
#include "engine/scene3d/registry.h"

namespace vg {

ParticleSystem::~ParticleSystem() { ComponentRegistry<ParticleSystem>::Remove(this); }

void ParticleSystem::Awake() { Reserve(); }

// Emit stops at maxParticles, so with this room adding a particle does not reallocate, and
// clearing keeps the room. Play calls it again in case maxParticles was raised.
void ParticleSystem::Reserve() {
  if (particles_.capacity() < static_cast<size_t>(std::max(0, maxParticles)))
    particles_.reserve(static_cast<size_t>(maxParticles));
}

void ParticleSystem::OnEnable() {
  ComponentRegistry<ParticleSystem>::Add(this);
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
  ComponentRegistry<ParticleSystem>::Remove(this);
  // A hidden effect is over; shown again it starts afresh.
  playing_ = emitting_ = false;
  particles_.clear();
}

void ParticleSystem::Play() {
  playing_ = emitting_ = true;
  elapsed_ = 0;
  emitDebt_ = 0;
  Reserve();
}

void ParticleSystem::Stop(bool clear) {
  playing_ = emitting_ = false;
  if (clear) particles_.clear();
}

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) Spawn();
}

Color ParticleSystem::ColorAt(float t) const {
  Color c = startColor;
  if (colorOverLife.empty()) return c;
  Color k;
  if (colorOverLife.size() == 1) {
    k = colorOverLife[0];
  } else {
    float x = Clamp01(t) * static_cast<float>(colorOverLife.size() - 1);
    // Three keys at t = 0.75 give x = 1.5, halfway between keys 1 and 2; the cap on i lets t = 1
    // land on the last key.
    size_t i = std::min(static_cast<size_t>(x), colorOverLife.size() - 2);
    k = Lerp(colorOverLife[i], colorOverLife[i + 1], x - static_cast<float>(i));
  }
  return {c.r * k.r, c.g * k.g, c.b * k.b, c.a * k.a};
}

void ParticleSystem::Spawn() {
  Pcg32& rng = Random::Effects();
  Vec3 dir, offset;
  if (shape == ParticleShape::Sphere) {
    // Uniform height and angle spread directions evenly over the sphere; the cube root in the
    // offset fills the ball evenly instead of crowding its centre.
    float z = rng.Range(-1.0f, 1.0f), phi = rng.Range(0.0f, 2 * kPi);
    float r = std::sqrt(std::max(0.0f, 1 - z * z));
    dir = {r * std::cos(phi), z, r * std::sin(phi)};
    offset = dir * (radius * std::cbrt(rng.Value()));
  } else {
    float cosMax = std::cos(std::clamp(coneAngle, 0.0f, 180.0f) * kDeg2Rad);
    float cz = rng.Range(cosMax, 1.0f), phi = rng.Range(0.0f, 2 * kPi);
    float s = std::sqrt(std::max(0.0f, 1 - cz * cz));
    dir = {s * std::cos(phi), cz, s * std::sin(phi)};
    float rr = radius * std::sqrt(rng.Value()), a = rng.Range(0.0f, 2 * kPi);
    offset = {rr * std::cos(a), 0, rr * std::sin(a)};
  }
  Particle p;
  p.lifetime = std::max(1e-3f, rng.Range(lifetime.min, lifetime.max));
  float v = rng.Range(speed.min, speed.max);
  p.size = rng.Range(size.min, size.max);
  if (worldSpace) {
    Quat q = transform().rotation();
    p.position = transform().position() + q * offset;
    p.velocity = q * dir * v;
  } else {
    p.position = offset;
    p.velocity = dir * v;
  }
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  if (!(dt > 0)) dt = 0;
  // Age and move what is alive; the order of particles does not matter.
  const Vec3 g{0, -9.81f * gravity, 0};
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      // The last particle fills the gap and i stays, so the moved one is still aged in this step.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.velocity += g * dt;
    p.position += p.velocity * dt;
    ++i;
  }
  if (emitting_) {
    // Cycle by cycle: a long frame can cross the end of a loop.
    const float cycle = std::max(duration, 1e-3f);
    float remaining = dt;
    // At most 64 cycles run per call; time left beyond that is dropped.
    for (int guard = 0; guard < 64; ++guard) {
      const float t0 = elapsed_;
      const float t1 = std::min(t0 + remaining, cycle);
      const bool ends = t1 >= cycle;
      // A burst at t0 fires and one at t1 waits for the next step, so none fires twice in a cycle.
      // At the cycle's end t1 counts too, or a burst at exactly the duration would be lost.
      for (const ParticleBurst& b : bursts)
        if (b.time >= t0 && (b.time < t1 || (ends && b.time <= cycle))) Emit(b.count);
      emitDebt_ += std::max(0.0f, emissionRate) * (t1 - t0);
      // The fraction carries over: at rate 10 and dt 0.016 each step adds 0.16, so the seventh
      // reaches 1.12, spawns one and keeps 0.12.
      const int n = static_cast<int>(emitDebt_);
      emitDebt_ -= static_cast<float>(n);
      Emit(n);
      remaining -= t1 - t0;
      elapsed_ = t1;
      if (!ends) break;
      if (!loop) {
        emitting_ = false;
        break;
      }
      elapsed_ = 0;
      if (remaining <= 0) break;
    }
  }
  if (!emitting_ && particles_.empty()) playing_ = false;
}

}  // namespace vg
