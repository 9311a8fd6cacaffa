#pragma once
// Bullet side of the physics layer. Only engine/physics/*.cpp include this file;
// public headers stay free of Bullet.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/physics/bullet_pool.h"
#include "engine/physics/physics.h"

namespace vg::detail {

struct BodyNode;
struct ColliderNode;
struct PhysicsImpl;

// Grows by doubling at least, so a list sized once per new entry is not copied each time.
template <class V>
void ReserveAtLeast(V& v, size_t n) {
  if (v.capacity() < n) v.reserve(std::max(n, v.capacity() * 2));
}

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(Vec3 p, Quat q) { return btTransform(ToBt(q), ToBt(p)); }

// World pose of an object, computed exactly like Transform::position()/rotation()/
// lossyScale() but in one walk up the parents.
struct Pose {
  Vec3 p{};
  Quat q{};
  Vec3 s{1, 1, 1};
};
Pose WorldPose(const Object& o);
bool IsFinite(const Pose& p);

// What a Bullet collision object stands for (its user pointer).
struct ObjInfo {
  enum Kind : uint8_t { kScenery, kBody, kBodyTrigger };
  Kind kind = kScenery;
  bool trigger = false;            // gives no response
  bool dynamic = false;            // belongs to a dynamic body
  ColliderNode* single = nullptr;  // the one collider it holds (null for a compound)
  BodyNode* body = nullptr;        // owning body for kBody / kBodyTrigger
};

// A collider's geometry in world units (scaled), in its own frame.
struct ShapeDesc {
  Collider::Shape type = Collider::Shape::Box;
  Vec3 half{};           // box
  float radius = 0;      // sphere, capsule
  float halfHeight = 0;  // capsule: half the segment between the cap centres
  int axis = 1;          // capsule
  Vec3 meshScale{1, 1, 1};
  bool operator==(const ShapeDesc&) const = default;
};
ShapeDesc MakeSpec(const Collider& c, Vec3 lossyScale);

enum class Role : uint8_t { kNone, kScenery, kSolidPart, kTriggerPart };

// Motion of something that follows its transform. Its velocity is smoothed over about
// a tenth of a second: transforms moved once per frame advance unevenly from one
// fixed step to the next, and what stands on them should move with the average.
struct KinematicState {
  btVector3 stepPos{0, 0, 0};  // pose the last step used
  btQuaternion stepRot{0, 0, 0, 1};
  btVector3 velocity{0, 0, 0};
  bool moved = false;          // since the last step
  int stillSteps = 0;
};

struct ColliderNode {
  Collider* collider = nullptr;  // null once destroyed
  PhysicsImpl* impl = nullptr;
  uint64_t serial = 0;
  size_t allIndex = 0;
  Role role = Role::kNone;
  BodyNode* body = nullptr;
  bool inWorld = false;

  btCollisionShape* shape = nullptr;  // owned; null for a mesh without a solid
  std::vector<Vec3> meshPoints;       // vertices the shape was built from
  btRigidBody* object = nullptr;      // own collision object (scenery, trigger part); owned
  bool objectAdded = false;
  ObjInfo info;                       // user pointer of `object`
  int childIndex = -1;                // in the body's compound
  int listIndex = -1;                 // in PhysicsImpl::scenery

  ShapeDesc desc;
  int layer = 0;
  bool trigger = false;
  float friction = 0.6f;
  float bounciness = 0;
  btTransform pose = btTransform::getIdentity();  // world pose of `object`
  btTransform rel = btTransform::getIdentity();   // solid part: pose in the body's object frame
  KinematicState kin;
  // Polyhedron of a mesh for exact queries (local, scaled): outward planes n.x <= d.
  std::vector<btVector4> meshPlanes;
};

struct BodyNode {
  Rigidbody* rb = nullptr;
  PhysicsImpl* impl = nullptr;
  uint64_t serial = 0;
  size_t allIndex = 0;
  bool inWorld = false;
  bool added = false;

  btRigidBody* body = nullptr;          // owned
  btCompoundShape* compound = nullptr;  // owned; the shape unless `direct`
  bool direct = false;                  // one solid part whose shape is the body's
  btTransform offset = btTransform::getIdentity();  // body frame in the object's frame
  std::vector<ColliderNode*> solids;    // by serial
  std::vector<ColliderNode*> triggers;  // by serial
  std::vector<ColliderNode*> children;  // compound child index -> part
  ObjInfo info;
  int listIndex = -1;

  // Settings as applied.
  bool kinematic = false;
  float askedMass = 1;  // as set on the component
  float mass = 1;       // as used
  bool useGravity = true;
  uint32_t constraints = 0;
  float drag = 0, angularDrag = 0.05f;

  // Pose bookkeeping (object frame).
  Pose synced;                // object's world pose as last written or read
  btTransform lastWritten = btTransform::getIdentity();
  btTransform preStep = btTransform::getIdentity();
  Vec3 preVelocity{};
  KinematicState kin;
  // Interpolation for drawing.
  Vec3 prevPos{}, currPos{};
  Quat prevRot{}, currRot{};
  bool interpShown = false;
  Vec3 shownLocalPos{}, physLocalPos{};
  Quat shownLocalRot{}, physLocalRot{};
};

struct PairRecord {
  ColliderNode* a = nullptr;  // lower serial
  ColliderNode* b = nullptr;
  uint64_t ka = 0, kb = 0;
  bool trigger = false;
  bool entered = false;
  bool removed = false;
  Vec3 relVel{};  // b's velocity minus a's
  uint32_t first = 0, count = 0;  // points (a's view) of this step
};

struct ExitRecord {
  ColliderNode* a = nullptr;
  ColliderNode* b = nullptr;
  BodyNode* bodyA = nullptr;  // bodies the colliders belonged to while touching
  BodyNode* bodyB = nullptr;
  bool trigger = false;
  bool sent = false;
  Vec3 relVel{};
};

struct PointScratch {
  ColliderNode* a;
  ColliderNode* b;
  uint32_t seq;
  ContactPoint cp;  // a's view (colliders filled at delivery)
  Vec3 relVel;
};

struct PhysicsImpl {
  explicit PhysicsImpl(PhysicsWorld& owner);
  ~PhysicsImpl();
  PhysicsImpl(const PhysicsImpl&) = delete;
  PhysicsImpl& operator=(const PhysicsImpl&) = delete;

  struct PairFilter : btOverlapFilterCallback {
    PhysicsImpl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  };

  PhysicsWorld& owner;
  struct PoolFirst {
    PoolFirst() { UseBulletPool(); }
  } poolFirst;  // before any Bullet member allocates
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;

  uint32_t ignore[Layers::kCount] = {};  // bit b of ignore[a]: layers a and b never touch
  Vec3 gravity{0, -9.81f, 0};
  uint64_t nextSerial = 1;

  std::vector<ColliderNode*> allColliders;
  std::vector<BodyNode*> allBodies;
  std::vector<ColliderNode*> scenery;  // in the world, role scenery
  std::vector<BodyNode*> bodies;       // in the world
  int collidersInWorld = 0;

  // Contacts.
  std::vector<PairRecord> pairs, nextPairs;
  std::vector<PointScratch> scratch;
  std::vector<ContactPoint> points;   // a's view of this step's pairs
  std::vector<ContactPoint> flipped;  // b's view, rebuilt per delivery
  std::vector<ExitRecord> exits;
  int delivering = 0;
  std::vector<ColliderNode*> deadColliders;
  std::vector<BodyNode*> deadBodies;

  std::vector<btCollisionShape*> retiredShapes;  // SyncBody's scratch
  // Room in every scratch list for as many entries as there are colliders and bodies, made
  // as they are created (at load), so no query or step grows one during play.
  size_t ScratchBound() const { return allColliders.size() + allBodies.size(); }
  void SizeScratch();

  // Query scratch.
  std::vector<btCollisionObject*> candidates;
  std::vector<RaycastHit> hitScratch;

  bool Ignored(int la, int lb) const {
    if (la < 0 || la >= Layers::kCount || lb < 0 || lb >= Layers::kCount) return false;
    return (ignore[la] >> lb) & 1u;
  }
  bool PairAllowed(const ObjInfo& a, const ObjInfo& b) const;
  void SetIgnore(int la, int lb, bool on);

  // Component lifecycle.
  void EnableCollider(Collider& c);
  void DisableCollider(Collider& c);
  void DestroyCollider(Collider& c, bool notify);
  void EnableBody(Rigidbody& rb);
  void DisableBody(Rigidbody& rb);
  void DestroyBody(Rigidbody& rb, bool notify);

  // Rigidbody operations.
  Vec3 Velocity(const BodyNode& b) const;
  void SetVelocity(BodyNode& b, Vec3 v);
  Vec3 AngularVelocity(const BodyNode& b) const;
  void SetAngularVelocity(BodyNode& b, Vec3 w);
  void AddForce(BodyNode& b, Vec3 f, ForceMode mode);
  void Sleep(BodyNode& b);
  void Wake(BodyNode& b);
  bool Sleeping(const BodyNode& b) const;
  Pose BodyPose(const BodyNode& b) const;

  // The step.
  void Step(float dt);
  void Sync(bool forStep, float dt);
  void WriteBack();
  void GatherContacts();
  void DeliverContacts();
  void BeginFrame(World& world);
  void AfterUpdate(World& world);

  // Queries (queries.cpp).
  bool Raycast(Vec3 origin, Vec3 dir, float maxDistance, int mask, QueryTriggerInteraction q, RaycastHit* hit);
  int RaycastAll(Vec3 origin, Vec3 dir, float maxDistance, int mask, QueryTriggerInteraction q,
                 std::vector<RaycastHit>& out);
  int OverlapSphere(Vec3 center, float radius, int mask, QueryTriggerInteraction q, std::vector<Collider*>& out);
  btTransform ColliderWorld(const ColliderNode& n) const;
  bool HitsTriggers(QueryTriggerInteraction q) const;

  // Internals.
  ColliderNode* NodeFor(Collider& c);
  BodyNode* BodyFor(Rigidbody& rb);
  BodyNode* EnsureBody(Rigidbody& rb, bool adopt);
  void ReadColliderInputs(ColliderNode& n, const Pose& pose);
  bool RebuildShape(ColliderNode& n, btCollisionShape*& old);
  void Attach(ColliderNode& n);
  void Detach(ColliderNode& n);
  void AttachScenery(ColliderNode& n);
  void AttachToBody(ColliderNode& n, BodyNode& b);
  void AddOwnObject(ColliderNode& n);
  void RemoveOwnObject(ColliderNode& n);
  void ReaddOwnObject(ColliderNode& n);
  void ConfigureOwnObject(ColliderNode& n);
  void RebuildBody(BodyNode& b);
  void ApplyBodySettings(BodyNode& b);
  void RemoveBodyFromWorld(BodyNode& b);
  void SyncScenery(ColliderNode& n, bool forStep, float dt);
  void SyncBody(BodyNode& b, bool forStep, float dt);
  void PlaceKinematic(btRigidBody* obj, const btTransform& t, KinematicState& k, bool forStep, float dt);
  void SweepClamp(BodyNode& b);
  void EndPairs(ColliderNode& n);
  void FlushExitsOf(ColliderNode& n, bool notify);
  void FlushExitsOfBody(BodyNode& b, bool notify);
  template <class Owes>
  void FlushExitsWhere(Owes owes, bool notify);
  void DeliverExit(const ExitRecord& e);
  void DeliverPair(size_t index, bool enter);
  Vec3 NodeVelocity(const ColliderNode& n) const;
  void FreeCollider(ColliderNode* n);
  void FreeBody(BodyNode* b);
  void CollectGarbage();
  void ReaddAllSingles();
};

}  // namespace vg::detail
