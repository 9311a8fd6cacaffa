#pragma once
// Collision shapes as components. A collider whose object or an ancestor carries an
// enabled Rigidbody is a part of that (nearest) body; any other collider belongs to
// the scenery and follows its object's transform every physics step, so whole track
// segments can move without a body of their own.
//
// Geometry is in the object's local frame and scaled by its lossy scale:
//   box:     half extents = size * |scale| / 2
//   sphere:  radius * largest |scale| component
//   capsule: radius * largest |scale| of the two cross axes, height * |scale| on its axis
//   mesh:    convex hull of the vertices, each scaled
// Public fields may change at any time; the physics world picks them up at the next
// step or Physics::SyncTransforms() (queries in between see the state of the last one).
// A collider enabled inside a World::BuildScope reads its fields after the builder set them.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace vg {

class Rigidbody;
class Collider;
namespace detail {
struct ColliderNode;
struct PhysicsImpl;
}  // namespace detail

// Axis-aligned box in world space.
struct Bounds {
  Vec3 center{};
  Vec3 extents{};  // half the size

  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  // Points on the faces count as inside.
  bool Contains(Vec3 p) const;
  bool Intersects(const Bounds& o) const;
  void Encapsulate(Vec3 p);
  static Bounds FromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
};

struct ContactPoint {
  Vec3 point{};          // world space, midway between the two surfaces
  Vec3 normal{};         // world space, from the other collider towards this one
  float separation = 0;  // negative while the shapes overlap
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// What a component receives in OnCollisionEnter/Stay/Exit, seen from its own side.
struct Collision {
  Collider* collider = nullptr;      // the other collider
  Object* gameObject = nullptr;      // the other collider's object
  Rigidbody* rigidbody = nullptr;    // the body the other collider belongs to, if any
  Collider* thisCollider = nullptr;  // the receiving side's collider
  std::span<const ContactPoint> contacts;  // empty on exit
  // The other side's velocity minus this side's, taken before the step resolved the
  // contact (a box landing at 7 m/s sees (0, 7, 0)); on exit, the last value seen.
  Vec3 relativeVelocity{};

  int contactCount() const { return static_cast<int>(contacts.size()); }
  const ContactPoint& GetContact(int i) const { return contacts[static_cast<size_t>(i)]; }
  Transform& transform() const { return gameObject->transform; }
};

class Collider : public Component {
 public:
  enum class Shape : uint8_t { Box, Sphere, Capsule, ConvexMesh };

  bool isTrigger = false;  // reports overlaps, never pushes
  Vec3 center{};           // offset in the object's local frame
  float friction = 0.6f;   // combined with the other side's by averaging
  float bounciness = 0;    // restitution, averaged the same way

  ~Collider() override;

  // World-space box around the shape at the object's current transform.
  Bounds bounds() const;
  // The body this collider is a part of, or null for scenery.
  Rigidbody* attachedRigidbody() const;
  // True while the collider takes part in the physics world (enabled and active).
  bool inWorld() const;
  // Stable order of colliders in one world (creation order); contacts are sorted by it.
  uint64_t physicsId() const;

  virtual Shape shape() const = 0;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct detail::PhysicsImpl;
  detail::ColliderNode* node_ = nullptr;
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1, 1, 1};
  Shape shape() const override { return Shape::Box; }
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  Shape shape() const override { return Shape::Sphere; }
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2;  // end to end, caps included
  int axis = 1;      // 0 x, 1 y, 2 z (local)
  Shape shape() const override { return Shape::Capsule; }
};

// A convex hull of the given points (ramps, wedges). Points may repeat; fewer than
// four non-coplanar points make no solid and the collider stays out of the world.
// Solid contacts see a 1 cm skin around the hull; queries test the hull exactly.
class MeshCollider : public Collider {
 public:
  std::vector<Vec3> vertices;
  Shape shape() const override { return Shape::ConvexMesh; }
  // A wedge rising along +z: base size.x wide and size.z long at y = -size.y/2,
  // its top edge at the +z end, size.y high; centred like a box of that size.
  static std::vector<Vec3> Ramp(Vec3 size);
};

}  // namespace vg
