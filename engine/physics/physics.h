#pragma once
// The physics layer: a PhysicsWorld subsystem that steps a Bullet world in the World's
// physics phase, and static queries on the current World's physics.
//
// Each step: (1) every body and collider in the world takes its pose, shape and
// settings from its object (kinematic bodies and scenery colliders move, dynamic bodies
// moved by code are placed), (2) Bullet simulates 0.02 s, (3) dynamic bodies write
// their poses back to their transforms, (4) contacts are told. Contacts of a step are
// found at the start of its collision detection, so a body that reaches the ground
// during step n reports the landing after step n + 1.
//
// Contact rules. Pairs are considered only when at least one side belongs to a
// Rigidbody (scenery never reports against scenery) and the layer collision matrix
// allows the two colliders' layers. Two solid colliders touch (OnCollision*) when at
// least one of them belongs to a dynamic body; a trigger and anything (OnTrigger*)
// need a body, dynamic or kinematic, on either side. Colliders of one body never
// report against each other.
//
// Notification. After each step, every pair of colliders that touches gets Enter (the
// first step), then Stay (every further step), then Exit. For each pair the side whose
// collider has the lower physicsId() is told first. A side is told through the active,
// enabled components of
//   1. the collider's own object, in component order, then
//   2. the object of the body the collider belongs to, when that is another object
//      (an ancestor; for exits, the body it belonged to while touching).
// Collision::gameObject is the other collider's object. Exit also comes when a collider
// or body leaves the world (disabled, deactivated, or handed to another body): at the
// start of the next step's notifications; and when a collider or body is destroyed: at
// once, while it still exists. Order within a step: exits first (in the order they
// arose, then by pair), then enters and stays by pair. Identical inputs give identical
// notifications.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/layers.h"
#include "engine/physics/rigidbody.h"

namespace vg {

namespace detail {
struct PhysicsImpl;
}

enum class QueryTriggerInteraction : uint8_t {
  UseGlobal,  // Physics::queriesHitTriggers()
  Ignore,
  Collide,
};

struct RaycastHit {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, if any
  Object* gameObject = nullptr;    // the collider's object
  Vec3 point{};
  Vec3 normal{};                   // surface normal at the point, facing the ray
  float distance = 0;

  Transform* transform() const { return gameObject ? &gameObject->transform : nullptr; }
};

// Queries see the world as of the last physics step (or the last SyncTransforms()):
// poses, sizes and layers picked up then, plus every collider enabled or disabled
// since (enabling places a collider at its transform's pose at once). Rays never report
// a collider whose shape contains the ray's origin; spheres report every collider they
// touch or contain. Rays are sorted by distance, ties and sphere results by
// physicsId(). Layer masks test the collider object's current layer.
class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  static constexpr int kAllLayers = -1;

  static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity, int layerMask = kAllLayers,
                      RaycastHit* hit = nullptr, QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                      int layerMask = kAllLayers, QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // All hits along the ray, nearest first; `out` is cleared and refilled (its capacity is kept).
  static int RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, int layerMask, std::vector<RaycastHit>& out,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                                            int layerMask = kAllLayers,
                                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider touching or inside the sphere.
  static int OverlapSphere(Vec3 center, float radius, int layerMask, std::vector<Collider*>& out,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static std::vector<Collider*> OverlapSphere(Vec3 center, float radius, int layerMask = kAllLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // Collision matrix of the current World (all pairs collide at first).
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layerA, int layerB);

  static Vec3 gravity();
  static void SetGravity(Vec3 g);
  // Whether queries with UseGlobal report triggers (true at first).
  static bool queriesHitTriggers();
  static void SetQueriesHitTriggers(bool on);
  // Brings every body and collider in the world to its transform's current pose now,
  // so queries see objects moved since the last step.
  static void SyncTransforms();
};

// The physics subsystem of one World. Add it when setting the World up (the first
// collider or body in a World without one adds it, which must not happen from inside
// another subsystem's phase).
class PhysicsWorld : public Subsystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;

  // The World's physics, added if missing.
  static PhysicsWorld& Of(World& world);
  static PhysicsWorld* Find(World& world) { return world.GetSubsystem<PhysicsWorld>(); }

  // Settings.
  Vec3 gravity() const;
  void SetGravity(Vec3 g);
  bool queriesHitTriggers = true;
  // Pairs touch while their closest points are at most this far apart.
  float contactOffset = 0.01f;
  // A body or scenery collider that moves farther than this in one step has been
  // placed, not moved: it gives nothing it touches a push.
  float teleportDistance = 10.0f;
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;

  // Counts for tests and benchmarks.
  int bodiesInWorld() const;        // Rigidbodies
  int collidersInWorld() const;     // every collider taking part
  int collisionObjects() const;     // what the simulation itself holds

  void BeginFrame(World& world) override;
  void PhysicsStep(World& world, float dt) override;
  void AfterUpdate(World& world) override;

  detail::PhysicsImpl& impl() { return *impl_; }

 private:
  std::unique_ptr<detail::PhysicsImpl> impl_;
};

}  // namespace vg
