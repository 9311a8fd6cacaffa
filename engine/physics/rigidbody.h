#pragma once
// A rigid body on an object. Its shape is made of the colliders on its object and on
// descendants that have no nearer body of their own.
//
// Dynamic bodies are moved by the simulation: after every step their pose is written
// back to the object's transform. Moving the transform from code teleports the body to
// that pose and keeps its velocity. Kinematic bodies follow their object's transform
// every step and push dynamic ones out of the way, carrying what stands on them.
// A body leaves the world while its object is inactive and comes back, at rest, at
// the transform's pose.
#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vg {

namespace detail {
struct BodyNode;
struct PhysicsImpl;
}  // namespace detail

enum class ForceMode : uint8_t {
  Force,           // mass * distance / s^2, spread over the next step
  Acceleration,    // distance / s^2, spread over the next step, mass ignored
  Impulse,         // mass * distance / s, applied at once
  VelocityChange,  // distance / s, applied at once, mass ignored
};

// World axes.
enum RigidbodyConstraints : uint32_t {
  kFreezeNone = 0,
  kFreezePositionX = 1u << 1,
  kFreezePositionY = 1u << 2,
  kFreezePositionZ = 1u << 3,
  kFreezeRotationX = 1u << 4,
  kFreezeRotationY = 1u << 5,
  kFreezeRotationZ = 1u << 6,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

enum class RigidbodyInterpolation : uint8_t {
  None,
  // Between physics steps the transform shows the body between its last two poses
  // while drawing; game code always sees the simulated pose.
  Interpolate,
};

class Rigidbody : public Component {
 public:
  // Tuning; changes take effect at the next physics step.
  float mass = 1;
  bool useGravity = true;
  bool isKinematic = false;
  RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
  uint32_t constraints = kFreezeNone;  // RigidbodyConstraints bits
  float drag = 0;            // share of linear velocity lost per second (0..1)
  float angularDrag = 0.05f; // same for angular velocity

  ~Rigidbody() override;

  // Velocities in world space (angular in radians per second). Setting them on a
  // kinematic body does nothing: its motion comes from its transform. Frozen axes
  // stay at zero.
  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void SetAngularVelocity(Vec3 w);

  // Wakes the body. Impulse and VelocityChange act at once (velocity() shows them);
  // Force and Acceleration act during the next step.
  void AddForce(Vec3 f, ForceMode mode = ForceMode::Force);

  // A sleeping body stays where it is until woken, pushed or touched by something
  // moving. Sleep() takes effect at once, also for a body in mid-air.
  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  // The simulated pose (equals the transform right after a step).
  Vec3 position() const;
  Quat rotation() const;

  bool inWorld() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct detail::PhysicsImpl;
  detail::BodyNode* node_ = nullptr;
  // Kept while the body is outside the world.
  Vec3 pendingVelocity_{};
  Vec3 pendingAngular_{};
  bool pendingSleep_ = false;
};

}  // namespace vg
