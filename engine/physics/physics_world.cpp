// The physics world: registration of bodies and colliders, the per-step sync from
// transforms, the Bullet step, write-back, and contact notifications.
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_impl.h"

namespace vg {
namespace detail {

namespace {

// Every object joins Bullet with the same group and a mask of all bits, so these two values reject
// nothing. The real choice of pairs is made in PairAllowed and ChildPairAllowed.
constexpr int kFilterGroup = 1;
constexpr int kFilterMask = -1;
// Floor for box half extents, radii and body mass, so a zero or broken input still gives Bullet a
// shape with volume and a mass it can divide by.
constexpr float kMinSize = 1e-4f;
constexpr float kHullMargin = 0.01f;
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;
constexpr float kKinematicSmoothing = 0.06f;  // seconds
constexpr int kSleepAfterSteps = 10;

// Replaces NaN and infinity with zero before a user-set number reaches Bullet, where one bad value
// would spread through the solver to other bodies.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }
float Max3(Vec3 v) { return std::max(v.x, std::max(v.y, v.z)); }
// NaN counts as equal to NaN here. With plain == a NaN friction or mass would look changed at
// every sync, and the settings would be applied again each time.
bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Replaces Bullet's default, which multiplies the two values. With 0.6 against 0.2 this gives 0.4,
// where the product would be 0.12.
btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

// Parts of one compound are filtered by their own layers.
bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
  // RebuildShape stores the collider node in each shape's user pointer. A shape without one, such
  // as the compound itself, can't be matched to a layer, so its pair is let through.
  auto* a = static_cast<const ColliderNode*>(s0->getUserPointer());
  auto* b = static_cast<const ColliderNode*>(s1->getUserPointer());
  if (!a || !b) return true;
  return !a->impl->Ignored(a->layer, b->layer);
}

// Track segments are boxes laid end to end. A round shape sliding over the seam meets
// the next box's leading edge, whose contact normal leans back against the motion and
// kicks the body up. Against boxes that don't move by themselves, normals close to a
// face normal become that face normal, so seams are flat; real corner hits (more than
// about 25 degrees off every face) keep their normal.
constexpr btScalar kFaceSnapCos = 0.9f;

bool SnapToSceneryBoxFace(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                          const btCollisionObjectWrapper* w1, int, int) {
  // The wrappers give the shape that is actually touching, which may be one child of a compound,
  // while getCollisionObject gives the whole object that carries the ObjInfo.
  bool box0 = w0->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
  bool box1 = w1->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
  if (box0 == box1) return false;  // box against box already uses face normals
  const btCollisionObjectWrapper* bw = box1 ? w1 : w0;
  auto* info = static_cast<const ObjInfo*>(bw->getCollisionObject()->getUserPointer());
  if (!info || info->dynamic) return false;
  // m_normalWorldOnB points from the second object towards the first. If the box is the first, the
  // sign is turned here and turned back when the result is stored.
  btVector3 out = box1 ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;  // leaving the box
  const btMatrix3x3& basis = bw->getWorldTransform().getBasis();
  // In the box's own frame the face normals are the axes, so the largest component names the
  // nearest face. A local normal of (0.3, 0.95, 0.1) passes the 0.9 limit on y and becomes (0, 1,
  // 0), while (0.7, 0.71, 0) fails it and is left as it was.
  btVector3 local = basis.transpose() * out;
  int axis = local.absolute().maxAxis();
  if (std::fabs(local[axis]) < kFaceSnapCos) return false;
  btVector3 face(0, 0, 0);
  face[axis] = local[axis] > 0 ? 1 : -1;
  btVector3 worldFace = basis * face;
  cp.m_normalWorldOnB = box1 ? worldFace : -worldFace;
  // The depth was measured along the old normal, so it is measured again along the new one.
  // Otherwise the solver would push out by a distance that doesn't belong to the direction.
  cp.m_distance1 = (cp.m_positionWorldOnA - cp.m_positionWorldOnB).dot(cp.m_normalWorldOnB);
  return true;
}

// The tolerance absorbs the rounding of inverse-and-multiply chains. SyncBody relies on it so that
// parts resting on a moving body are not repositioned at each sync.
bool Near(const btTransform& a, const btTransform& b) {
  const float eps = 1e-5f;
  if ((a.getOrigin() - b.getOrigin()).length2() > eps * eps) return false;
  for (int r = 0; r < 3; ++r)
    if ((a.getBasis()[r] - b.getBasis()[r]).length2() > eps * eps) return false;
  return true;
}

// Walks up to the root, so an inactive or destroyed ancestor counts as much as the object itself.
// DisableBody uses it to tell colliders that stay in the world from those leaving with their
// object.
bool ChainActive(const Object& o) {
  for (const Object* p = &o; p; p = p->parent())
    if (!p->activeSelf() || p->destroyed()) return false;
  return true;
}

// The search starts at the object itself and goes outwards, so the nearest enabled rigidbody wins.
// DisableBody passes the body being taken down as exclude, to find the next one further out.
Rigidbody* FindOwner(const Object& o, const Rigidbody* exclude) {
  for (const Object* p = &o; p; p = p->parent())
    for (const auto& comp : p->components())
      if (auto* r = dynamic_cast<Rigidbody*>(comp.get()))
        if (r != exclude && r->enabled() && !r->destroyed()) return r;
  return nullptr;
}

// The caller owns the result, which is null for a mesh of fewer than four points, since those
// can't enclose a volume. The shapes made here are all convex, and SweepClamp depends on that for
// its cast. The planes are filled for hulls and left empty for the other types.
btCollisionShape* BuildShape(const ShapeDesc& sp, const std::vector<Vec3>& meshPoints,
                             std::vector<btVector4>& planes) {
  planes.clear();
  switch (sp.type) {
    case Collider::Shape::Box:
      return new btBoxShape(btVector3(std::max(sp.half.x, kMinSize), std::max(sp.half.y, kMinSize),
                                      std::max(sp.half.z, kMinSize)));
    case Collider::Shape::Sphere:
      return new btSphereShape(std::max(sp.radius, kMinSize));
    case Collider::Shape::Capsule: {
      float r = std::max(sp.radius, kMinSize);
      // Bullet's capsule height is the distance between the cap centres. A halfHeight of 0.5 gives
      // h = 1, and with radius 0.5 the capsule is 2 long from tip to tip.
      float h = 2 * std::max(sp.halfHeight, 0.0f);
      if (sp.axis == 0) return new btCapsuleShapeX(r, h);
      if (sp.axis == 2) return new btCapsuleShapeZ(r, h);
      return new btCapsuleShape(r, h);
    }
    case Collider::Shape::ConvexMesh: {
      if (meshPoints.size() < 4) return nullptr;
      auto* hull = new btConvexHullShape();
      for (Vec3 p : meshPoints) {
        Vec3 s = Scale(p, sp.meshScale);
        // The false puts off the bounds update, which would otherwise run for each added point.
        // The recalcLocalAabb call after the loop does it once.
        hull->addPoint(btVector3(Finite(s.x), Finite(s.y), Finite(s.z)), false);
      }
      hull->recalcLocalAabb();
      hull->setMargin(kHullMargin);
      if (hull->initializePolyhedralFeatures() && hull->getConvexPolyhedron()) {
        const btConvexPolyhedron* poly = hull->getConvexPolyhedron();
        btVector3 centroid(0, 0, 0);
        for (int i = 0; i < poly->m_vertices.size(); ++i) centroid += poly->m_vertices[i];
        if (poly->m_vertices.size()) centroid /= btScalar(poly->m_vertices.size());
        for (int f = 0; f < poly->m_faces.size(); ++f) {
          const btFace& face = poly->m_faces[f];
          if (face.m_indices.size() == 0) continue;
          btVector3 n(face.m_plane[0], face.m_plane[1], face.m_plane[2]);
          if (n.length2() < 1e-12f) continue;
          n.normalize();
          btScalar d = n.dot(poly->m_vertices[face.m_indices[0]]);
          // The centroid lies inside the hull, so an outward plane must have it on its lower side.
          // For a bottom face at y = -1 with normal (0, 1, 0), d is -1 and the centroid's 0 is
          // greater, so the plane turns into (0, -1, 0) with d = 1.
          if (n.dot(centroid) > d) {
            n = -n;
            d = -d;
          }
          planes.emplace_back(n.x(), n.y(), n.z(), d);
        }
      }
      return hull;
    }
  }
  return nullptr;
}

uint32_t Bits(uint32_t c, uint32_t mask) { return c & mask; }

// Gives 0 on frozen axes and 1 on free ones, to be multiplied into velocities. With just
// kFreezePositionX set the result is (0, 1, 1).
btVector3 LinearFactor(uint32_t c) {
  return btVector3(Bits(c, kFreezePositionX) ? 0 : 1, Bits(c, kFreezePositionY) ? 0 : 1,
                   Bits(c, kFreezePositionZ) ? 0 : 1);
}
btVector3 AngularFactor(uint32_t c) {
  return btVector3(Bits(c, kFreezeRotationX) ? 0 : 1, Bits(c, kFreezeRotationY) ? 0 : 1,
                   Bits(c, kFreezeRotationZ) ? 0 : 1);
}

template <class T>
void SwapRemove(std::vector<T*>& list, T* item, int& index, int T::*indexField) {
  // Constant-time removal that moves the last item into the gap, so the list's order is not kept.
  // A stale index is caught by comparing the pointer. Setting index to -1 must come last: it
  // refers to the item's own field, and the lines before still read it.
  if (index < 0 || index >= static_cast<int>(list.size()) || list[static_cast<size_t>(index)] != item) return;
  T* last = list.back();
  list[static_cast<size_t>(index)] = last;
  last->*indexField = index;
  list.pop_back();
  index = -1;
}

template <class T>
void InsertBySerial(std::vector<T*>& list, T* item) {
  // Keeps a body's parts in order of creation, whatever order they were attached in. The order
  // matters: the first solid supplies the friction and bounciness of the whole body.
  auto it = std::lower_bound(list.begin(), list.end(), item, [](T* a, T* b) { return a->serial < b->serial; });
  list.insert(it, item);
}

template <class T>
void Erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// DestroyCollider clears the node's collider pointer but keeps the node in memory while callbacks
// run. This test is how delivery code notices that a callback destroyed one side.
bool Alive(const ColliderNode* n) { return n && n->collider; }

}  // namespace

// ---- geometry helpers -------------------------------------------------------------

bool IsFinite(const Pose& p) {
  // The scale is not tested. A broken scale is handled apart, by MakeSpec and Sanitized, and
  // doesn't keep an object out of the world.
  return std::isfinite(p.p.x) && std::isfinite(p.p.y) && std::isfinite(p.p.z) && std::isfinite(p.q.x) &&
         std::isfinite(p.q.y) && std::isfinite(p.q.z) && std::isfinite(p.q.w);
}

Pose WorldPose(const Object& o) {
  const Transform& t = o.transform;
  Pose r{t.localPosition, t.localRotation, t.localScale};
  // Each ancestor scales, then rotates, then moves the point. A child at (1, 0, 0) under an
  // unrotated parent at (5, 0, 0) with scale 2 ends at x = 5 + 2 * 1 = 7. Scales are multiplied
  // per axis, so rotated parents with uneven scale produce no shear.
  for (const Object* a = o.parent(); a; a = a->parent()) {
    const Transform& u = a->transform;
    r.p = u.localPosition + u.localRotation * Scale(u.localScale, r.p);
    r.q = u.localRotation * r.q;
    r.s = Scale(r.s, u.localScale);
  }
  return r;
}

// Turns a collider and its world scale into plain dimensions that can be compared with ==, which
// is how the sync code finds out that a shape must be rebuilt. Signs are dropped, so a box of size
// 2 under scale -3 has a half extent of 3.
ShapeDesc MakeSpec(const Collider& c, Vec3 s) {
  Vec3 a{std::fabs(Finite(s.x)), std::fabs(Finite(s.y)), std::fabs(Finite(s.z))};
  ShapeDesc sp;
  sp.type = c.shape();
  switch (sp.type) {
    case Collider::Shape::Box: {
      const auto& b = static_cast<const BoxCollider&>(c);
      sp.half = {std::fabs(Finite(b.size.x)) * a.x * 0.5f, std::fabs(Finite(b.size.y)) * a.y * 0.5f,
                 std::fabs(Finite(b.size.z)) * a.z * 0.5f};
      break;
    }
    case Collider::Shape::Sphere:
      // A sphere can't be stretched, so the largest axis scale sets the radius: radius 0.5 under
      // scale (1, 3, 2) becomes 1.5.
      sp.radius = std::fabs(Finite(static_cast<const SphereCollider&>(c).radius)) * Max3(a);
      break;
    case Collider::Shape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      sp.axis = std::clamp(cap.axis, 0, 2);
      float along = sp.axis == 0 ? a.x : (sp.axis == 1 ? a.y : a.z);
      float cross = sp.axis == 0 ? std::max(a.y, a.z) : (sp.axis == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y));
      sp.radius = std::fabs(Finite(cap.radius)) * cross;
      // The collider's height includes the caps, so the radius comes off each half. Height 2 with
      // radius 0.5 leaves 0.5, and height 0.5 with the same radius would give -0.25, which is held
      // at 0 and makes a sphere.
      sp.halfHeight = std::max(0.0f, std::fabs(Finite(cap.height)) * along * 0.5f - sp.radius);
      break;
    }
    case Collider::Shape::ConvexMesh:
      // The sign is kept here, unlike for the other shapes, because BuildShape scales the points
      // themselves and a negative scale has to mirror them.
      sp.meshScale = {Finite(s.x), Finite(s.y), Finite(s.z)};
      break;
  }
  return sp;
}

// ---- setup -------------------------------------------------------------------------

PhysicsImpl::PhysicsImpl(PhysicsWorld& o) : owner(o) {
  filter.impl = this;
  dyn.getPairCache()->setOverlapFilterCallback(&filter);
  dyn.setGravity(ToBt(gravity));
  // Bullet then refreshes bounds for active objects only. Code that moves a sleeping body must
  // call updateSingleAabb itself, as SyncBody does.
  dyn.setForceUpdateAllAabbs(false);
  broadphase.m_deferedcollide = true;
  // Process-wide hooks; every world here uses the same rules.
  gCompoundChildShapePairCallback = &ChildPairAllowed;
  // Two hooks are needed because Bullet takes compound against compound through a different
  // algorithm than compound against a single shape.
  gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
  gCalculateCombinedFrictionCallback = &AverageFriction;
  gCalculateCombinedRestitutionCallback = &AverageRestitution;
  gContactAddedCallback = &SnapToSceneryBoxFace;
}

PhysicsImpl::~PhysicsImpl() {
  // Objects are destroyed before subsystems, so nothing should be left; be safe anyway.
  for (ColliderNode* n : allColliders) {
    // The component's pointer is cut so that a component outliving this world doesn't reach a
    // freed node.
    if (n->collider) n->collider->node_ = nullptr;
    if (n->objectAdded) dyn.removeRigidBody(n->object);
  }
  for (BodyNode* b : allBodies) {
    if (b->rb) b->rb->node_ = nullptr;
    if (b->added) dyn.removeRigidBody(b->body);
  }
  // Freeing starts after the added objects have left the dynamics world. A body with a single part
  // uses that collider's shape directly, so no body may still be simulated when the shapes go.
  for (ColliderNode* n : allColliders) FreeCollider(n);
  for (BodyNode* b : allBodies) FreeBody(b);
  for (ColliderNode* n : deadColliders) FreeCollider(n);
  for (BodyNode* b : deadBodies) FreeBody(b);
}

bool PhysicsImpl::PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
  auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
  auto* a = static_cast<const ObjInfo*>(o0->getUserPointer());
  auto* b = static_cast<const ObjInfo*>(o1->getUserPointer());
  if (!a || !b) return true;
  return impl->PairAllowed(*a, *b);
}

bool PhysicsImpl::PairAllowed(const ObjInfo& a, const ObjInfo& b) const {
  if (!a.body && !b.body) return false;               // scenery never meets scenery
  if (a.body && a.body == b.body) return false;       // nor a body itself
  // Two solids that are both moved by transforms have nothing to solve. A trigger still passes, so
  // it can report a kinematic body.
  if (!a.trigger && !b.trigger && !a.dynamic && !b.dynamic) return false;
  // Layers can be compared here when each side stands for one collider. A body with several parts
  // has no single, so its parts are filtered later by ChildPairAllowed.
  if (a.single && b.single && Ignored(a.single->layer, b.single->layer)) return false;
  return true;
}

void PhysicsImpl::SetIgnore(int la, int lb, bool on) {
  if (la < 0 || la >= Layers::kCount || lb < 0 || lb >= Layers::kCount) return;
  // Returning early when nothing changes matters because ReaddAllSingles takes every object out of
  // the world and puts it back.
  if (Ignored(la, lb) == on) return;
  if (on) {
    // The matrix is kept symmetric, so a lookup may name the layers in either order. Ignoring
    // layers 3 and 5 sets bit 5 in row 3 and bit 3 in row 5.
    ignore[la] |= 1u << lb;
    ignore[lb] |= 1u << la;
  } else {
    ignore[la] &= ~(1u << lb);
    ignore[lb] &= ~(1u << la);
  }
  ReaddAllSingles();
}

void PhysicsImpl::ReaddAllSingles() {
  // Pairs already found were filtered with the old matrix: find them again.
  for (ColliderNode* n : allColliders)
    if (n->objectAdded) ReaddOwnObject(*n);
  for (BodyNode* b : bodies)
    if (b->added) {
      dyn.removeRigidBody(b->body);
      dyn.addRigidBody(b->body, kFilterGroup, kFilterMask);
    }
}

// ---- nodes ---------------------------------------------------------------------------

ColliderNode* PhysicsImpl::NodeFor(Collider& c) {
  if (c.node_) return c.node_;
  auto* n = new ColliderNode;
  n->collider = &c;
  n->impl = this;
  // Serials come from one rising counter and stay with the node for life. Contact pairs are sorted
  // and matched between steps by serial, so the order of notifications doesn't depend on memory
  // addresses.
  n->serial = nextSerial++;
  n->allIndex = allColliders.size();
  n->info.single = n;
  allColliders.push_back(n);
  c.node_ = n;
  SizeScratch();
  return n;
}

BodyNode* PhysicsImpl::BodyFor(Rigidbody& rb) {
  if (rb.node_) return rb.node_;
  auto* b = new BodyNode;
  b->rb = &rb;
  b->impl = this;
  b->serial = nextSerial++;
  b->allIndex = allBodies.size();
  // The body starts with an empty compound and a mass of 1 as placeholders. RebuildBody and
  // ApplyBodySettings set the real shape and mass before it is added to the world.
  b->compound = new btCompoundShape(true, 0);
  btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, b->compound, btVector3(0, 0, 0));
  b->body = new btRigidBody(ci);
  b->info.kind = ObjInfo::kBody;
  b->info.body = b;
  // The pointer leads into the node, so later changes to info are seen through it at once. Pairs
  // already found are not filtered again, though, which is why changes to filter inputs are
  // followed by removing and adding the object.
  b->body->setUserPointer(&b->info);
  allBodies.push_back(b);
  rb.node_ = b;
  SizeScratch();
  return b;
}

void PhysicsImpl::SizeScratch() {
  const size_t n = ScratchBound();
  // Free blocks for every collider to enter the broadphase: its proxy and a leaf and a
  // branch of the tree (fewer are made when some are in it already; a few spare is fine).
  ReserveBulletBlocks(sizeof(btDbvtProxy), n);
  ReserveBulletBlocks(sizeof(btDbvtNode), 2 * n);
  ReserveAtLeast(candidates, n);
  ReserveAtLeast(hitScratch, n);
  ReserveAtLeast(pairs, n);
  ReserveAtLeast(nextPairs, n);
  ReserveAtLeast(scratch, n);
  ReserveAtLeast(points, n);
  ReserveAtLeast(flipped, n);
  ReserveAtLeast(exits, n);
}

void PhysicsImpl::FreeCollider(ColliderNode* n) {
  // The object goes before the shape it points to. The caller must already have removed the object
  // from the dynamics world.
  delete n->object;
  delete n->shape;
  delete n;
}

void PhysicsImpl::FreeBody(BodyNode* b) {
  // Just the compound belongs to the body. The shapes inside it, or the one used directly, belong
  // to their collider nodes and are left alone.
  delete b->body;
  delete b->compound;
  delete b;
}

void PhysicsImpl::CollectGarbage() {
  // While callbacks run, frames further up the stack may still hold pointers to dead nodes, so
  // freeing waits for a later call made outside delivery.
  if (delivering) return;
  for (ColliderNode* n : deadColliders) FreeCollider(n);
  deadColliders.clear();
  for (BodyNode* b : deadBodies) FreeBody(b);
  deadBodies.clear();
}

// Hands the previous shape back through old instead of deleting it, because a Bullet object may
// still refer to it. The caller deletes it once nothing does. The result is false when no shape
// could be built.
bool PhysicsImpl::RebuildShape(ColliderNode& n, btCollisionShape*& old) {
  old = n.shape;
  n.shape = BuildShape(n.desc, n.meshPoints, n.meshPlanes);
  if (n.shape) n.shape->setUserPointer(&n);
  return n.shape != nullptr;
}

void PhysicsImpl::ReadColliderInputs(ColliderNode& n, const Pose& pose) {
  Collider& c = *n.collider;
  ShapeDesc sp = MakeSpec(c, pose.s);
  bool meshChanged = false;
  if (sp.type == Collider::Shape::ConvexMesh) {
    const auto& v = static_cast<const MeshCollider&>(c).vertices;
    meshChanged = v != n.meshPoints;
    if (meshChanged) n.meshPoints = v;
  }
  // A collider that is enabled again with the same dimensions keeps the shape it had. The values
  // copied below are what later syncs compare the component against.
  if (!n.shape || !(sp == n.desc) || meshChanged) {
    n.desc = sp;
    btCollisionShape* old = nullptr;
    RebuildShape(n, old);
    if (n.object && n.object->getCollisionShape() == old) n.object->setCollisionShape(n.shape);
    delete old;
  }
  n.layer = c.object().layer;
  n.trigger = c.isTrigger;
  n.friction = c.friction;
  n.bounciness = c.bounciness;
}

void PhysicsImpl::ConfigureOwnObject(ColliderNode& n) {
  if (!n.object) {
    btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, n.shape, btVector3(0, 0, 0));
    n.object = new btRigidBody(ci);
    n.object->setUserPointer(&n.info);
  }
  n.object->setCollisionShape(n.shape);
  // The object is kinematic because its pose comes from the transform and the solver must not move
  // it. For triggers the no-response flag lets contacts be found without any push.
  int flags = n.object->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT;
  if (n.trigger)
    flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  else
    flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  n.object->setCollisionFlags(flags);
  n.object->setFriction(Finite(n.friction));
  n.object->setRestitution(Finite(n.bounciness));
  n.info.trigger = n.trigger;
  n.info.single = &n;
}

void PhysicsImpl::AddOwnObject(ColliderNode& n) {
  if (n.objectAdded || !n.object || !n.shape) return;
  dyn.addRigidBody(n.object, kFilterGroup, kFilterMask);
  n.objectAdded = true;
}

void PhysicsImpl::RemoveOwnObject(ColliderNode& n) {
  if (!n.objectAdded) return;
  dyn.removeRigidBody(n.object);
  n.objectAdded = false;
}

void PhysicsImpl::ReaddOwnObject(ColliderNode& n) {
  if (!n.objectAdded) return;
  dyn.removeRigidBody(n.object);
  dyn.addRigidBody(n.object, kFilterGroup, kFilterMask);
}

// Places a collider's own object at its pose, at rest.
static void PlaceAtRest(btRigidBody* obj, const btTransform& t, KinematicState& k) {
  // The step pose starts at the placement itself. Left at its default, the first step would read
  // the distance from there as motion and push whatever touches the object.
  k = KinematicState{};
  k.stepPos = t.getOrigin();
  k.stepRot = t.getRotation();
  obj->setWorldTransform(t);
  obj->setInterpolationWorldTransform(t);
  obj->setLinearVelocity(btVector3(0, 0, 0));
  obj->setAngularVelocity(btVector3(0, 0, 0));
  obj->setInterpolationLinearVelocity(btVector3(0, 0, 0));
  obj->setInterpolationAngularVelocity(btVector3(0, 0, 0));
  // Bullet's own sleep timer is switched off here because PlaceKinematic counts the still steps
  // and puts the object to sleep itself.
  obj->forceActivationState(DISABLE_DEACTIVATION);
}

// Broken transforms (not finite) are placed at the origin rather than handed to Bullet.
static Pose Sanitized(Pose p) {
  if (!IsFinite(p)) p = Pose{};
  p.s = {Finite(p.s.x), Finite(p.s.y), Finite(p.s.z)};
  return p;
}

static btTransform ShapeWorld(const Collider& c, const Pose& raw) {
  Pose pose = Sanitized(raw);
  Vec3 center{Finite(c.center.x), Finite(c.center.y), Finite(c.center.z)};
  // The scale moves the centre but is not part of the transform, as the shape's dimensions already
  // hold it. Centre (0, 1, 0) under scale 2 on an unrotated object at (3, 0, 0) gives (3, 2, 0).
  return ToBt(pose.p + pose.q * Scale(center, pose.s), pose.q);
}

void PhysicsImpl::AttachScenery(ColliderNode& n) {
  n.role = Role::kScenery;
  n.body = nullptr;
  n.childIndex = -1;
  n.info.kind = ObjInfo::kScenery;
  n.info.dynamic = false;
  n.info.body = nullptr;
  // The node is listed before the shape and pose are checked. SyncScenery therefore keeps visiting
  // one that could not be added yet and adds it when both become usable.
  n.listIndex = static_cast<int>(scenery.size());
  scenery.push_back(&n);
  if (!n.shape) return;
  ConfigureOwnObject(n);
  Pose pose = WorldPose(n.collider->object());
  if (!IsFinite(pose)) return;  // joins once its transform is a real pose again
  n.pose = ShapeWorld(*n.collider, pose);
  PlaceAtRest(n.object, n.pose, n.kin);
  AddOwnObject(n);
}

void PhysicsImpl::AttachToBody(ColliderNode& n, BodyNode& b) {
  n.body = &b;
  n.childIndex = -1;
  // A trigger keeps an object of its own that follows the transform, with info.body naming the
  // body so that the two don't report each other. A solid has no object and becomes part of the
  // body's shape.
  if (n.trigger) {
    n.role = Role::kTriggerPart;
    InsertBySerial(b.triggers, &n);
    n.info.kind = ObjInfo::kBodyTrigger;
    n.info.dynamic = !b.kinematic;
    n.info.body = &b;
    if (!n.shape) return;
    ConfigureOwnObject(n);
    Pose pose = WorldPose(n.collider->object());
    if (!IsFinite(pose)) return;
    n.pose = ShapeWorld(*n.collider, pose);
    PlaceAtRest(n.object, n.pose, n.kin);
    AddOwnObject(n);
  } else {
    n.role = Role::kSolidPart;
    RemoveOwnObject(n);
    InsertBySerial(b.solids, &n);
    RebuildBody(b);
  }
}

void PhysicsImpl::Attach(ColliderNode& n) {
  Rigidbody* rb = FindOwner(n.collider->object(), nullptr);
  if (rb) {
    // A collider may be enabled before the rigidbody above it, so the body is brought into the
    // world here if needed. Nothing is adopted on this path: just this collider joins.
    BodyNode* b = EnsureBody(*rb, false);
    if (b && b->inWorld) {
      AttachToBody(n, *b);
      return;
    }
  }
  AttachScenery(n);
}

void PhysicsImpl::Detach(ColliderNode& n) {
  // Has to run first, because the exit records copy the current body, which is cleared below. The
  // node stays marked as in the world, so callers can attach it somewhere else.
  EndPairs(n);
  switch (n.role) {
    case Role::kScenery:
      RemoveOwnObject(n);
      SwapRemove(scenery, &n, n.listIndex, &ColliderNode::listIndex);
      break;
    case Role::kTriggerPart:
      RemoveOwnObject(n);
      if (n.body) Erase(n.body->triggers, &n);
      break;
    case Role::kSolidPart:
      if (n.body) {
        Erase(n.body->solids, &n);
        if (n.body->inWorld) RebuildBody(*n.body);
      }
      break;
    case Role::kNone:
      break;
  }
  n.role = Role::kNone;
  n.body = nullptr;
  n.childIndex = -1;
}

// ---- component lifecycle ----------------------------------------------------------

void PhysicsImpl::EnableCollider(Collider& c) {
  ColliderNode& n = *NodeFor(c);
  if (n.inWorld) return;
  n.inWorld = true;
  ++collidersInWorld;
  // Must precede Attach, which chooses the role by the trigger flag and gives up on adding an
  // object when there is no shape.
  ReadColliderInputs(n, WorldPose(c.object()));
  Attach(n);
}

void PhysicsImpl::DisableCollider(Collider& c) {
  ColliderNode* n = c.node_;
  if (!n || !n->inWorld) return;
  Detach(*n);
  n->inWorld = false;
  --collidersInWorld;
}

void PhysicsImpl::DestroyCollider(Collider& c, bool notify) {
  ColliderNode* n = c.node_;
  if (!n) return;
  // The order matters: disabling queues the exits, flushing delivers them while the collider can
  // still be reached, and then the links are cut. Records in pairs may go on naming the node, but
  // they are marked removed and their pointers are not followed again.
  DisableCollider(c);
  FlushExitsOf(*n, notify);
  RemoveOwnObject(*n);
  n->collider = nullptr;
  c.node_ = nullptr;
  // Swap-remove from the registry.
  ColliderNode* last = allColliders.back();
  allColliders[n->allIndex] = last;
  last->allIndex = n->allIndex;
  allColliders.pop_back();
  // A callback that is running now may have been started with this node, so it is parked until
  // CollectGarbage.
  if (delivering)
    deadColliders.push_back(n);
  else
    FreeCollider(n);
}

BodyNode* PhysicsImpl::EnsureBody(Rigidbody& rb, bool adopt) {
  BodyNode& b = *BodyFor(rb);
  if (b.inWorld) return &b;
  b.inWorld = true;
  b.listIndex = static_cast<int>(bodies.size());
  bodies.push_back(&b);
  b.kinematic = rb.isKinematic;
  RebuildBody(b);
  // Velocities and a sleep request made before the body entered the world are applied once and
  // then cleared. Sleep comes last because it zeroes the velocities, while a nonzero velocity
  // would wake the body. A kinematic body drops all three.
  if (!b.kinematic) {
    SetVelocity(b, rb.pendingVelocity_);
    SetAngularVelocity(b, rb.pendingAngular_);
    if (rb.pendingSleep_) Sleep(b);
  }
  rb.pendingVelocity_ = {};
  rb.pendingAngular_ = {};
  rb.pendingSleep_ = false;
  // Both ends of the drawing interpolation start at the same pose, so the first frames don't slide
  // in from elsewhere.
  b.prevPos = b.currPos = b.synced.p;
  b.prevRot = b.currRot = b.synced.q;
  if (adopt) {
    // Colliders already in the world below this object now belong to it.
    std::vector<Object*> stack{&rb.object()};
    // Collected first and moved afterwards, so the walk doesn't run while parts change hands. A
    // collider qualifies if it is in the world under another role and this rigidbody is its
    // nearest owner.
    std::vector<ColliderNode*> adopted;
    while (!stack.empty()) {
      Object* o = stack.back();
      stack.pop_back();
      for (const auto& comp : o->components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()))
          if (c->node_ && c->node_->inWorld && c->node_->role != Role::kNone && c->node_->body != &b &&
              FindOwner(*o, nullptr) == &rb)
            adopted.push_back(c->node_);
      for (Object* ch : o->children()) {
        if (!ch->activeInHierarchy()) continue;
        Rigidbody* own = ch->GetComponent<Rigidbody>();
        if (own && own->enabled()) continue;  // a nested body keeps its own colliders
        stack.push_back(ch);
      }
    }
    for (ColliderNode* n : adopted) {
      Detach(*n);
      AttachToBody(*n, b);
    }
  }
  return &b;
}

void PhysicsImpl::EnableBody(Rigidbody& rb) { EnsureBody(rb, true); }

void PhysicsImpl::RemoveBodyFromWorld(BodyNode& b) {
  // The transform may hold the smoothed drawing pose. The physics pose is put back, unless the
  // transform no longer matches what was shown, which means code has moved it since and its value
  // must stand.
  if (b.interpShown && b.rb) {
    Transform& t = b.rb->object().transform;
    if (t.localPosition == b.shownLocalPos && t.localRotation == b.shownLocalRot) {
      t.localPosition = b.physLocalPos;
      t.localRotation = b.physLocalRot;
    }
    b.interpShown = false;
  }
  if (b.added) {
    dyn.removeRigidBody(b.body);
    b.added = false;
  }
  if (b.inWorld) {
    b.inWorld = false;
    SwapRemove(bodies, &b, b.listIndex, &BodyNode::listIndex);
  }
}

void PhysicsImpl::DisableBody(Rigidbody& rb) {
  BodyNode* b = rb.node_;
  if (!b || !b->inWorld) return;
  // A copy, because the body's own lists are cleared below while these parts still have to be
  // given a new home.
  std::vector<ColliderNode*> parts(b->solids);
  parts.insert(parts.end(), b->triggers.begin(), b->triggers.end());
  RemoveBodyFromWorld(*b);
  for (ColliderNode* p : parts) {
    // Exits are recorded while the part still names this body. After the next lines that link is
    // gone.
    EndPairs(*p);
    RemoveOwnObject(*p);
    p->role = Role::kNone;
    p->body = nullptr;
    p->childIndex = -1;
  }
  b->solids.clear();
  b->triggers.clear();
  b->children.clear();
  while (b->compound->getNumChildShapes()) b->compound->removeChildShapeByIndex(b->compound->getNumChildShapes() - 1);
  // A body with one part was using that collider's shape, which may be freed before the body is.
  // Returning to its own compound drops the reference.
  b->body->setCollisionShape(b->compound);
  for (ColliderNode* p : parts) {
    Collider* c = p->collider;
    // A part that isn't staying leaves the world here, count included. A later DisableCollider for
    // it then finds inWorld false and does nothing, so the count drops once.
    bool stays = c && c->enabled() && !c->destroyed() && ChainActive(c->object());
    if (!stays) {
      p->inWorld = false;
      --collidersInWorld;
      continue;
    }
    // The collider goes on without this body: to an outer body, or to the scenery.
    Rigidbody* owner = FindOwner(c->object(), &rb);
    BodyNode* nb = owner ? EnsureBody(*owner, false) : nullptr;
    if (nb && nb->inWorld)
      AttachToBody(*p, *nb);
    else
      AttachScenery(*p);
  }
}

void PhysicsImpl::DestroyBody(Rigidbody& rb, bool notify) {
  BodyNode* b = rb.node_;
  if (!b) return;
  DisableBody(rb);
  FlushExitsOfBody(*b, notify);
  // Exits queued by callbacks during the flush can still name this body, so they lose the pointer
  // before the node is freed.
  for (ExitRecord& e : exits) {
    if (e.bodyA == b) e.bodyA = nullptr;
    if (e.bodyB == b) e.bodyB = nullptr;
  }
  b->rb = nullptr;
  rb.node_ = nullptr;
  BodyNode* last = allBodies.back();
  allBodies[b->allIndex] = last;
  last->allIndex = b->allIndex;
  allBodies.pop_back();
  deadBodies.push_back(b);
  CollectGarbage();
}

// ---- bodies ----------------------------------------------------------------------------

void PhysicsImpl::RebuildBody(BodyNode& b) {
  // The body leaves the world while its shape changes and is added again at the end, so its pairs
  // are found anew. The btRigidBody itself is kept, and with it the velocity.
  if (b.added) {
    dyn.removeRigidBody(b.body);
    b.added = false;
  }
  Object& obj = b.rb->object();
  while (b.compound->getNumChildShapes()) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
  b.children.clear();
  // An index of -1 marks a part as left out. SyncBody looks for it and rebuilds once a part with a
  // broken transform has a usable pose again.
  for (ColliderNode* s : b.solids) s->childIndex = -1;
  Pose raw = WorldPose(obj);
  if (!IsFinite(raw)) return;  // joins once its transform is a real pose again
  b.synced = raw;
  btTransform objT = ToBt(b.synced.p, b.synced.q);
  btTransform invObj = objT.inverse();
  for (ColliderNode* s : b.solids) {
    Pose pp = WorldPose(s->collider->object());
    if (!IsFinite(pp)) continue;
    s->rel = invObj * ShapeWorld(*s->collider, pp);
    if (s->shape) b.children.push_back(s);
  }
  btCollisionShape* shape = b.compound;
  // With exactly one part the body uses that shape itself and its Bullet transform is the part's
  // pose, not the object's. The difference is held in offset. With no parts or several, the
  // compound sits at the object's pose and offset is the identity.
  b.direct = b.children.size() == 1;
  if (b.direct) {
    b.offset = b.children[0]->rel;
    b.children[0]->childIndex = 0;
    shape = b.children[0]->shape;
  } else {
    b.offset.setIdentity();
    for (size_t i = 0; i < b.children.size(); ++i) {
      b.children[i]->childIndex = static_cast<int>(i);
      b.compound->addChildShape(b.children[i]->rel, b.children[i]->shape);
    }
  }
  b.body->setCollisionShape(shape);
  ApplyBodySettings(b);
  btTransform t = objT * b.offset;
  b.body->setWorldTransform(t);
  b.body->setInterpolationWorldTransform(t);
  // WriteBack compares against this, so a body the step doesn't move leaves its transform
  // untouched.
  b.lastWritten = t;
  b.info.kind = ObjInfo::kBody;
  b.info.trigger = false;
  b.info.dynamic = !b.kinematic;
  b.info.single = b.direct ? b.children[0] : nullptr;
  b.info.body = &b;
  dyn.addRigidBody(b.body, kFilterGroup, kFilterMask);
  b.added = true;
  // The trigger parts carry their own copy of the dynamic flag, and PairAllowed reads it. They are
  // added again when it changes, so their pairs are filtered with the new value.
  for (ColliderNode* t2 : b.triggers)
    if (t2->info.dynamic != !b.kinematic) {
      t2->info.dynamic = !b.kinematic;
      ReaddOwnObject(*t2);
    }
}

void PhysicsImpl::ApplyBodySettings(BodyNode& b) {
  Rigidbody& rb = *b.rb;
  btRigidBody* body = b.body;
  // During a rebuild the body has been taken out, so added is false and the motion state below is
  // reset. A plain settings change keeps that state, and the body doesn't lose its smoothed
  // velocity.
  const bool wasKinematic = b.kinematic && b.added;
  b.kinematic = rb.isKinematic;
  // The mass as asked for is kept beside the one in use. A requested 0 is simulated as 0.0001, and
  // comparing against that value would report a change at every sync.
  b.askedMass = rb.mass;
  b.mass = std::max(Finite(rb.mass), kMinSize);
  b.useGravity = rb.useGravity;
  b.constraints = rb.constraints;
  b.drag = rb.drag;
  b.angularDrag = rb.angularDrag;
  int flags = (body->getCollisionFlags() &
               ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT |
                 btCollisionObject::CF_NO_CONTACT_RESPONSE)) |
              btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (b.kinematic) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body->setCollisionFlags(flags);
    body->setMassProps(0, btVector3(0, 0, 0));
    body->forceActivationState(DISABLE_DEACTIVATION);
    if (!wasKinematic) {
      Pose op = WorldPose(rb.object());
      btTransform t = ToBt(op.p, op.q) * b.offset;
      b.kin = KinematicState{};
      b.kin.stepPos = t.getOrigin();
      b.kin.stepRot = t.getRotation();
    }
  } else {
    body->setCollisionFlags(flags);
    btVector3 inertia(0, 0, 0);
    btCollisionShape* shape = body->getCollisionShape();
    // An empty compound has no extent to compute inertia from. Its inertia stays zero, which
    // Bullet turns into an inverse of zero, so torque doesn't spin such a body.
    if (shape != b.compound || b.compound->getNumChildShapes() > 0) shape->calculateLocalInertia(b.mass, inertia);
    body->setMassProps(b.mass, inertia);
    // A body that was kinematic has sleeping disabled. It goes back to the normal active state so
    // that it can come to rest.
    if (body->getActivationState() == DISABLE_DEACTIVATION) body->forceActivationState(ACTIVE_TAG);
  }
  body->updateInertiaTensor();
  // Gravity is set after the mass because Bullet stores it as a force with the mass multiplied in.
  // The flag keeps Bullet from handing the world's gravity to a body that opted out when that body
  // is added again.
  if (b.useGravity && !b.kinematic) {
    body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(ToBt(gravity));
  } else {
    body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(btVector3(0, 0, 0));
  }
  body->setLinearFactor(LinearFactor(b.constraints));
  body->setAngularFactor(AngularFactor(b.constraints));
  // Speed along an axis that has just been frozen is removed, because the factors limit later
  // pushes but not motion the body already has.
  body->setLinearVelocity(body->getLinearVelocity() * LinearFactor(b.constraints));
  body->setAngularVelocity(body->getAngularVelocity() * AngularFactor(b.constraints));
  body->setDamping(std::clamp(Finite(b.drag), 0.0f, 1.0f), std::clamp(Finite(b.angularDrag), 0.0f, 1.0f));
  body->setSleepingThresholds(kSleepLinear, kSleepAngular);
  // Bullet keeps one friction and one bounciness per body, so the solid with the lowest serial
  // decides for the whole compound.
  const ColliderNode* first = b.solids.empty() ? nullptr : b.solids.front();
  body->setFriction(first ? Finite(first->friction) : 0.6f);
  body->setRestitution(first ? Finite(first->bounciness) : 0.0f);
}

Vec3 PhysicsImpl::Velocity(const BodyNode& b) const { return FromBt(b.body->getLinearVelocity()); }

void PhysicsImpl::SetVelocity(BodyNode& b, Vec3 v) {
  if (b.kinematic) return;
  // The constraints are read from the component, not from the node's copy, so a freeze set earlier
  // in the same frame already counts.
  btVector3 bv = ToBt(v) * LinearFactor(b.rb->constraints);
  b.body->setLinearVelocity(bv);
  // A zero velocity doesn't wake the body, so code that keeps setting zero lets it sleep on.
  if (!bv.fuzzyZero()) b.body->activate(true);
}

Vec3 PhysicsImpl::AngularVelocity(const BodyNode& b) const { return FromBt(b.body->getAngularVelocity()); }

void PhysicsImpl::SetAngularVelocity(BodyNode& b, Vec3 w) {
  if (b.kinematic) return;
  btVector3 bw = ToBt(w) * AngularFactor(b.rb->constraints);
  b.body->setAngularVelocity(bw);
  if (!bw.fuzzyZero()) b.body->activate(true);
}

// Force and Acceleration add up in Bullet until the next step. Impulse and VelocityChange alter
// the velocity at once and can be read back immediately. An impulse of 4 on a mass of 2 adds a
// speed of 2, whereas VelocityChange adds the full 4.
void PhysicsImpl::AddForce(BodyNode& b, Vec3 f, ForceMode mode) {
  if (b.kinematic || !std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z)) return;
  btVector3 bf = ToBt(f);
  switch (mode) {
    case ForceMode::Force:
      b.body->applyCentralForce(bf);
      break;
    case ForceMode::Acceleration:
      b.body->applyCentralForce(bf * b.mass);
      break;
    case ForceMode::Impulse:
      b.body->setLinearVelocity(b.body->getLinearVelocity() + bf * LinearFactor(b.rb->constraints) / b.mass);
      break;
    case ForceMode::VelocityChange:
      b.body->setLinearVelocity(b.body->getLinearVelocity() + bf * LinearFactor(b.rb->constraints));
      break;
  }
  b.body->activate(true);
}

void PhysicsImpl::Sleep(BodyNode& b) {
  if (b.kinematic) return;
  b.body->setLinearVelocity(btVector3(0, 0, 0));
  b.body->setAngularVelocity(btVector3(0, 0, 0));
  b.body->clearForces();
  b.body->forceActivationState(ISLAND_SLEEPING);
}

void PhysicsImpl::Wake(BodyNode& b) {
  if (b.kinematic) return;
  b.body->activate(true);
}

bool PhysicsImpl::Sleeping(const BodyNode& b) const {
  // PlaceKinematic also puts resting kinematic objects in this state, as a hint to Bullet. That
  // isn't reported as sleep to callers.
  return !b.kinematic && b.body->getActivationState() == ISLAND_SLEEPING;
}

Pose PhysicsImpl::BodyPose(const BodyNode& b) const {
  // Undoes the offset of a single-part body to get from the shape's pose to the object's. With an
  // offset of 1 upwards and no rotation, a shape at height 3 means an object at height 2.
  btTransform t = b.body->getWorldTransform() * b.offset.inverse();
  Pose p;
  p.p = FromBt(t.getOrigin());
  p.q = FromBt(t.getRotation()).Normalized();
  return p;
}

// ---- the step ------------------------------------------------------------------------------

void PhysicsImpl::PlaceKinematic(btRigidBody* obj, const btTransform& t, KinematicState& k, bool forStep,
                                 float dt) {
  // A sync outside a step moves the object and leaves moved set, so the next step still knows
  // about it. The object is also kept from sleeping, since Bullet would not refresh the bounds of
  // a sleeping one.
  if (!(obj->getWorldTransform() == t)) {
    obj->setWorldTransform(t);
    if (obj->getActivationState() != DISABLE_DEACTIVATION) obj->forceActivationState(DISABLE_DEACTIVATION);
    k.moved = true;
  }
  if (!forStep || dt <= 0) return;
  btVector3 d = t.getOrigin() - k.stepPos;
  if (d.length2() > owner.teleportDistance * owner.teleportDistance) {
    // A jump this far is a placement: nothing it touches gets a push from it.
    k.velocity.setZero();
    // With the old rotation replaced and the velocity at zero, the pose before the step equals the
    // current one, and Bullet derives no motion from the jump.
    k.stepRot = t.getRotation();
  } else {
    // Exponential smoothing that doesn't depend on the step length. At dt = 0.02 alpha is about
    // 0.28, so a platform that starts moving at speed 1 is felt as 0.28 in the first step and 0.49
    // in the second. This keeps uneven transform motion from jolting its riders.
    const float alpha = 1 - std::exp(-dt / kKinematicSmoothing);
    k.velocity += (d / dt - k.velocity) * alpha;
  }
  if (k.moved) {
    k.stillSteps = 0;
  } else if (++k.stillSteps >= kSleepAfterSteps && obj->getActivationState() != ISLAND_SLEEPING) {
    // Resting scenery sleeps, so bodies resting on it may sleep too.
    k.velocity.setZero();
    obj->setInterpolationWorldTransform(t);
    obj->setLinearVelocity(btVector3(0, 0, 0));
    obj->setAngularVelocity(btVector3(0, 0, 0));
    obj->forceActivationState(ISLAND_SLEEPING);
  }
  // The linear part goes back by the smoothed velocity, not by the real displacement. The rotation
  // uses the true previous one and is not smoothed.
  if (obj->getActivationState() != ISLAND_SLEEPING) {
    // The step derives the velocity from this pose to the current one.
    obj->setInterpolationWorldTransform(btTransform(k.stepRot, t.getOrigin() - k.velocity * dt));
  }
  k.stepPos = t.getOrigin();
  k.stepRot = t.getRotation();
  k.moved = false;
}

// Compares the component with the values last used and does the least that brings them into line.
// A new shape, layer or trigger flag takes the object out and adds it again at rest, a new
// friction is set in place, and plain movement goes to PlaceKinematic.
void PhysicsImpl::SyncScenery(ColliderNode& n, bool forStep, float dt) {
  Collider& c = *n.collider;
  const Object& o = c.object();
  Pose pose = WorldPose(o);
  if (!IsFinite(pose)) return;  // a broken transform keeps the last good pose
  ShapeDesc sp = MakeSpec(c, pose.s);
  bool readd = false;
  bool meshChanged = false;
  if (sp.type == Collider::Shape::ConvexMesh) {
    const auto& v = static_cast<const MeshCollider&>(c).vertices;
    if (v != n.meshPoints) {
      n.meshPoints = v;
      meshChanged = true;
    }
  }
  if (!(sp == n.desc) || meshChanged) {
    n.desc = sp;
    // The object leaves the world before its shape is replaced, and the old shape is deleted after
    // the object points to the new one. If no shape can be built, the object stays out.
    RemoveOwnObject(n);
    btCollisionShape* old = nullptr;
    RebuildShape(n, old);
    if (n.shape) {
      ConfigureOwnObject(n);
      readd = true;
    }
    delete old;
  }
  if (c.isTrigger != n.trigger) {
    n.trigger = c.isTrigger;
    readd = true;
  }
  if (o.layer != n.layer) {
    n.layer = o.layer;
    readd = true;
  }
  if (!Same(c.friction, n.friction) || !Same(c.bounciness, n.bounciness)) {
    n.friction = c.friction;
    n.bounciness = c.bounciness;
    if (n.object) {
      n.object->setFriction(Finite(n.friction));
      n.object->setRestitution(Finite(n.bounciness));
    }
  }
  if (!n.shape) return;
  btTransform t = ShapeWorld(c, pose);
  // Catches a collider whose transform was broken when it was attached, or whose shape could not
  // be built before.
  if (!n.objectAdded) {
    ConfigureOwnObject(n);
    readd = true;
  }
  if (readd) {
    ConfigureOwnObject(n);
    RemoveOwnObject(n);
    PlaceAtRest(n.object, t, n.kin);
    n.pose = t;
    AddOwnObject(n);
    return;
  }
  PlaceKinematic(n.object, t, n.kin, forStep, dt);
}

// First brings the parts up to date and notes what they require, then acts once: a full rebuild,
// or else new settings, filtering and placement. Collecting the flags first means that several
// changed parts cost a single rebuild.
void PhysicsImpl::SyncBody(BodyNode& b, bool forStep, float dt) {
  Rigidbody& rb = *b.rb;
  Object& obj = rb.object();
  Pose op = WorldPose(obj);
  if (!IsFinite(op)) return;
  btTransform objT = ToBt(op.p, op.q);
  btTransform invObj = objT.inverse();
  bool rebuild = rb.isKinematic != b.kinematic || !b.added;
  bool becameDynamic = b.kinematic && !rb.isKinematic;
  bool settings = !Same(rb.mass, b.askedMass) || rb.useGravity != b.useGravity || rb.constraints != b.constraints ||
                  !Same(rb.drag, b.drag) || !Same(rb.angularDrag, b.angularDrag);
  bool readdBody = false;
  bool offsetChanged = false;
  // Replaced shapes are deleted at the very end, because the body or its compound refers to them
  // until RebuildBody has run.
  std::vector<btCollisionShape*>& oldShapes = retiredShapes;
  oldShapes.clear();
  // Parts whose trigger flag changed are moved after the loops, since Detach and AttachToBody
  // alter the lists being walked. Eight fit in one sync, and any beyond that still differ from
  // their component and are picked up by the next.
  ColliderNode* flips[8];
  int flipCount = 0;

  auto checkShape = [&](ColliderNode& p, const Pose& pp) {
    Collider& c = *p.collider;
    ShapeDesc sp = MakeSpec(c, pp.s);
    bool meshChanged = false;
    if (sp.type == Collider::Shape::ConvexMesh) {
      const auto& v = static_cast<const MeshCollider&>(c).vertices;
      if (v != p.meshPoints) {
        p.meshPoints = v;
        meshChanged = true;
      }
    }
    // Returns whether the shape was replaced. For a solid that calls for a body rebuild, for a
    // trigger part just for adding its own object again.
    if (sp == p.desc && !meshChanged) return false;
    p.desc = sp;
    btCollisionShape* old = nullptr;
    RebuildShape(p, old);
    if (old) oldShapes.push_back(old);
    return true;
  };

  for (ColliderNode* p : b.solids) {
    Collider& c = *p->collider;
    if (c.isTrigger != p->trigger) {
      if (flipCount < 8) flips[flipCount++] = p;
      continue;
    }
    Pose pp = WorldPose(c.object());
    if (!IsFinite(pp)) continue;
    if (checkShape(*p, pp)) rebuild = true;
    if (p->shape && p->childIndex < 0) rebuild = true;  // left out while its pose was broken
    if (c.object().layer != p->layer) {
      p->layer = c.object().layer;
      // The layer of a lone part is tested when pairs are found, so the body must be added again.
      // Parts of a compound are tested by layer in the child filter and need no such step.
      if (b.direct) readdBody = true;
    }
    if (!Same(c.friction, p->friction) || !Same(c.bounciness, p->bounciness)) {
      p->friction = c.friction;
      p->bounciness = c.bounciness;
      settings = true;
    }
    btTransform rel = invObj * ShapeWorld(c, pp);
    if (!Near(rel, p->rel)) {
      p->rel = rel;
      if (b.direct)
        offsetChanged = true;
      else if (p->childIndex >= 0 && !rebuild)
        b.compound->updateChildTransform(p->childIndex, rel, true);
    }
  }
  for (ColliderNode* p : b.triggers) {
    Collider& c = *p->collider;
    if (c.isTrigger != p->trigger) {
      if (flipCount < 8) flips[flipCount++] = p;
      continue;
    }
    Pose pp = WorldPose(c.object());
    if (!IsFinite(pp)) continue;
    bool readd = false;
    if (checkShape(*p, pp)) {
      RemoveOwnObject(*p);
      if (!p->shape) continue;
      ConfigureOwnObject(*p);
      readd = true;
    }
    if (c.object().layer != p->layer) {
      p->layer = c.object().layer;
      readd = true;
    }
    if (!p->shape) continue;
    btTransform t = ShapeWorld(c, pp);
    if (!p->objectAdded) {
      ConfigureOwnObject(*p);
      readd = true;
    }
    if (readd) {
      RemoveOwnObject(*p);
      PlaceAtRest(p->object, t, p->kin);
      AddOwnObject(*p);
      continue;
    }
    PlaceKinematic(p->object, t, p->kin, forStep, dt);
  }
  for (int i = 0; i < flipCount; ++i) {
    // A part that turned into a trigger (or back) is a different kind of part now.
    ColliderNode* p = flips[i];
    // Detach works from the role the part had so far, so the new trigger flag is written after it
    // and before AttachToBody chooses the new role.
    Detach(*p);
    p->trigger = p->collider->isTrigger;
    p->info.trigger = p->trigger;
    AttachToBody(*p, b);
  }
  if (rebuild) {
    RebuildBody(b);
    // Velocity that Bullet derived while the body was driven by its transform is dropped, so a
    // released body starts from rest.
    if (becameDynamic) {
      b.body->setLinearVelocity(btVector3(0, 0, 0));
      b.body->setAngularVelocity(btVector3(0, 0, 0));
      b.body->activate(true);
    }
    b.prevPos = b.currPos = b.synced.p;
    b.prevRot = b.currRot = b.synced.q;
  } else {
    if (settings) ApplyBodySettings(b);
    if (readdBody) {
      dyn.removeRigidBody(b.body);
      dyn.addRigidBody(b.body, kFilterGroup, kFilterMask);
    }
    if (offsetChanged) b.offset = b.children[0]->rel;
    btTransform t = objT * b.offset;
    if (b.kinematic) {
      PlaceKinematic(b.body, t, b.kin, forStep, dt);
      b.synced = op;
    } else if (offsetChanged || !(op.p == b.synced.p) || !(op.q == b.synced.q)) {
      // Moved by code: a teleport that keeps the velocity.
      b.body->setWorldTransform(t);
      b.body->setInterpolationWorldTransform(t);
      // Bullet skips the bounds of inactive bodies, so a sleeping body that was teleported would
      // still be found at its old place.
      if (!b.body->isActive()) dyn.updateSingleAabb(b.body);
      b.synced = op;
      b.lastWritten = t;
      b.prevPos = b.currPos = op.p;
      b.prevRot = b.currRot = op.q;
    }
  }
  for (btCollisionShape* s : oldShapes) delete s;
  oldShapes.clear();
  if (forStep) {
    // The starting pose is what SweepClamp measures the motion from. The velocity is saved because
    // the solver has already changed it by the time contacts are reported.
    b.preStep = b.body->getWorldTransform();
    b.preVelocity = FromBt(b.body->getLinearVelocity());
  }
}

void PhysicsImpl::Sync(bool forStep, float dt) {
  for (size_t i = 0; i < scenery.size(); ++i) SyncScenery(*scenery[i], forStep, dt);
  for (size_t i = 0; i < bodies.size(); ++i) SyncBody(*bodies[i], forStep, dt);
}

namespace {

// Finds the first surface a fast body would pass through during its step.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  SweepCallback(const PhysicsImpl& impl, const BodyNode& me, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), impl_(impl), me_(me), motion_(to - from) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // Skips the body itself, triggers, which must not stop anything, and below that whatever
    // PairAllowed rejects, such as ignored layers.
    if (other == me_.body || !other->hasContactResponse()) return false;
    auto* info = static_cast<const ObjInfo*>(other->getUserPointer());
    return !info || impl_.PairAllowed(me_.info, *info);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Surfaces the body slides along or moves away from don't stop it.
    if (n.dot(motion_) >= -1e-4f * motion_.length()) return 1;
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
  }

  const PhysicsImpl& impl_;
  const BodyNode& me_;
  btVector3 motion_;
};

}  // namespace

void PhysicsImpl::SweepClamp(BodyNode& b) {
  // The cast holds because WriteBack calls this for single-part bodies, whose shape comes straight
  // from BuildShape and is convex.
  auto* shape = static_cast<btConvexShape*>(b.body->getCollisionShape());
  btVector3 mn, mx;
  shape->getAabb(btTransform::getIdentity(), mn, mx);
  btVector3 half = (mx - mn) * 0.5f;
  float minHalf = std::min(half.x(), std::min(half.y(), half.z()));
  btTransform to = b.body->getWorldTransform();
  btVector3 motion = to.getOrigin() - b.preStep.getOrigin();
  // Motions up to a quarter of the smallest half extent are left to ordinary contacts. A body with
  // half extents of 0.5 is swept once it moves more than 0.125 in a step.
  float limit = 0.25f * minHalf;
  if (motion.length2() <= limit * limit) return;
  // Both ends use the final rotation, so the sweep covers the translation alone.
  btTransform from(to.getBasis(), b.preStep.getOrigin());
  SweepCallback cb(*this, b, from.getOrigin(), to.getOrigin());
  dyn.convexSweepTest(shape, from, to, cb, 0);
  if (!cb.hasHit()) return;
  btVector3 n = cb.m_hitNormalWorld.safeNormalize();
  btTransform at(to.getBasis(), from.getOrigin() + motion * cb.m_closestHitFraction);
  b.body->setWorldTransform(at);
  b.body->setInterpolationWorldTransform(at);
  btVector3 v = b.body->getLinearVelocity();
  // Takes away just the part of the velocity that goes into the surface. With v = (10, -2, 0) and
  // n = (0, 1, 0), into is -2 and the body goes on with (10, 0, 0). The rest of this step's motion
  // past the hit is given up.
  btScalar into = v.dot(n);
  if (into < 0) b.body->setLinearVelocity(v - n * into);
  dyn.updateSingleAabb(b.body);
}

void PhysicsImpl::WriteBack() {
  for (BodyNode* b : bodies) {
    if (b->kinematic || !b->added) continue;
    if (b->direct && b->body->isActive()) SweepClamp(*b);
    const btTransform& t = b->body->getWorldTransform();
    if (!(t == b->lastWritten)) {
      btTransform objT = t * b->offset.inverse();
      Object& o = b->rb->object();
      o.transform.SetPosition(FromBt(objT.getOrigin()));
      o.transform.SetRotation(FromBt(objT.getRotation()).Normalized());
      b->lastWritten = t;
      // Read back from the transform, not taken from objT, because the trip through
      // parent-relative coordinates rounds. Otherwise the next SyncBody would see a tiny
      // difference and treat it as a teleport by code.
      b->synced = WorldPose(o);
    }
    // Shifted for bodies that didn't move too, so that prevPos catches up with currPos and the
    // drawn pose comes to rest.
    b->prevPos = b->currPos;
    b->prevRot = b->currRot;
    b->currPos = b->synced.p;
    b->currRot = b->synced.q;
  }
}

void PhysicsImpl::Step(float dt) {
  Sync(true, dt);
  // With zero substeps Bullet advances once by exactly dt and does no time keeping or
  // interpolation of its own. Transforms are written before contacts are delivered, so callbacks
  // see the poses after the step.
  dyn.stepSimulation(dt, 0, dt);
  WriteBack();
  GatherContacts();
  DeliverContacts();
  CollectGarbage();
}

// ---- contacts ------------------------------------------------------------------------------

Vec3 PhysicsImpl::NodeVelocity(const ColliderNode& n) const {
  // Dynamic bodies report the speed from before the step, since an impact has already been
  // absorbed in the current one. Kinematic bodies report the one Bullet derived for this step.
  if (n.body) return n.body->kinematic ? FromBt(n.body->body->getLinearVelocity()) : n.body->preVelocity;
  if (n.object) return FromBt(n.object->getLinearVelocity());
  return {};
}

void PhysicsImpl::GatherContacts() {
  scratch.clear();
  uint32_t seq = 0;
  const float offset = owner.contactOffset;
  auto resolve = [](const ObjInfo* info, int index) -> ColliderNode* {
    if (!info) return nullptr;
    // A lone collider is known from the object itself. For a compound, Bullet's child index is
    // looked up in children, which RebuildBody fills in the same order as the compound.
    if (info->single) return info->single;
    if (info->body && index >= 0 && static_cast<size_t>(index) < info->body->children.size())
      return info->body->children[static_cast<size_t>(index)];
    return nullptr;
  };
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int count = m->getNumContacts();
    if (!count) continue;
    auto* i0 = static_cast<const ObjInfo*>(m->getBody0()->getUserPointer());
    auto* i1 = static_cast<const ObjInfo*>(m->getBody1()->getUserPointer());
    for (int j = 0; j < count; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // Bullet keeps points while there is still a gap, with a positive distance. Those further
      // apart than contactOffset don't count as touching.
      if (pt.getDistance() > offset) continue;
      ColliderNode* n0 = resolve(i0, pt.m_index0);
      ColliderNode* n1 = resolve(i1, pt.m_index1);
      if (!n0 || !n1 || n0 == n1 || !n0->inWorld || !n1->inWorld) continue;
      // Repeats the pair rules per collider, because a compound passes the broadphase as a whole
      // whatever the layers of its parts.
      if (!n0->body && !n1->body) continue;
      if (n0->body && n0->body == n1->body) continue;
      if (Ignored(n0->layer, n1->layer)) continue;
      bool trig = n0->trigger || n1->trigger;
      bool dyn0 = n0->body && !n0->body->kinematic, dyn1 = n1->body && !n1->body->kinematic;
      if (!trig && !dyn0 && !dyn1) continue;
      PointScratch s;
      // The collider with the lower serial becomes a, whichever way round Bullet stored the pair.
      // The normal is turned to match and so runs from b towards a.
      bool keep = n0->serial < n1->serial;
      s.a = keep ? n0 : n1;
      s.b = keep ? n1 : n0;
      s.seq = seq++;
      s.cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * btScalar(0.5));
      // m_normalWorldOnB points from body1 towards body0.
      Vec3 n = FromBt(pt.m_normalWorldOnB);
      s.cp.normal = keep ? n : -n;
      s.cp.separation = pt.getDistance();
      scratch.push_back(s);
    }
  }
  // Sorting brings all points of a pair together, even from different manifolds, and puts the
  // pairs in the order the merge below needs. The seq tie-break is there because std::sort doesn't
  // keep equal items in order.
  std::sort(scratch.begin(), scratch.end(), [](const PointScratch& x, const PointScratch& y) {
    if (x.a->serial != y.a->serial) return x.a->serial < y.a->serial;
    if (x.b->serial != y.b->serial) return x.b->serial < y.b->serial;
    return x.seq < y.seq;
  });

  nextPairs.clear();
  points.clear();
  for (size_t k = 0; k < scratch.size();) {
    size_t e = k;
    while (e < scratch.size() && scratch[e].a == scratch[k].a && scratch[e].b == scratch[k].b) ++e;
    PairRecord r;
    r.a = scratch[k].a;
    r.b = scratch[k].b;
    r.ka = r.a->serial;
    r.kb = r.b->serial;
    r.trigger = r.a->trigger || r.b->trigger;
    r.relVel = NodeVelocity(*r.b) - NodeVelocity(*r.a);
    // An index into points, not a pointer, because the vector may still grow while later pairs are
    // added.
    r.first = static_cast<uint32_t>(points.size());
    r.count = static_cast<uint32_t>(e - k);
    for (size_t j = k; j < e; ++j) {
      ContactPoint cp = scratch[j].cp;
      cp.thisCollider = r.a->collider;
      cp.otherCollider = r.b->collider;
      points.push_back(cp);
    }
    nextPairs.push_back(r);
    k = e;
  }

  // Merge with the pairs of the last step: what is gone exits, what stays keeps its state.
  auto less = [](const PairRecord& x, const PairRecord& y) { return x.ka != y.ka ? x.ka < y.ka : x.kb < y.kb; };
  // Both lists are sorted by the two serials, so one walk compares them. With old pairs (1,4),
  // (2,3) and new pairs (2,3), (2,5), the first exits, (2,3) keeps its entered flag, and (2,5) is
  // still to be entered. Removed records are skipped, as EndPairs has already queued their exits.
  size_t oi = 0, ni = 0;
  while (oi < pairs.size() || ni < nextPairs.size()) {
    PairRecord* o = oi < pairs.size() ? &pairs[oi] : nullptr;
    if (o && o->removed) {
      ++oi;
      continue;
    }
    PairRecord* nw = ni < nextPairs.size() ? &nextPairs[ni] : nullptr;
    if (o && (!nw || less(*o, *nw))) {
      // An exit is owed just when an enter was told, so listeners see the two in balance.
      if (o->entered) exits.push_back({o->a, o->b, o->a->body, o->b->body, o->trigger, false, o->relVel});
      ++oi;
    } else if (nw && (!o || less(*nw, *o))) {
      ++ni;
    } else {
      // Same pair; a change between trigger and solid ends the old kind of contact.
      if (o->trigger == nw->trigger)
        nw->entered = o->entered;
      else if (o->entered)
        exits.push_back({o->a, o->b, o->a->body, o->b->body, o->trigger, false, o->relVel});
      ++oi;
      ++ni;
    }
  }
  pairs.swap(nextPairs);
}

void PhysicsImpl::EndPairs(ColliderNode& n) {
  for (PairRecord& p : pairs) {
    if (p.removed || (p.a != &n && p.b != &n)) continue;
    // Marked, not erased, because DeliverContacts may be walking this list by index when a
    // callback leads here.
    p.removed = true;
    if (p.entered) exits.push_back({p.a, p.b, p.a->body, p.b->body, p.trigger, false, p.relVel});
  }
}

// Exits still owed to or through something about to go are told while it exists.
template <class Owes>
void PhysicsImpl::FlushExitsWhere(Owes owes, bool notify) {
  // Raising the count keeps nodes that callbacks destroy in memory until the loop is done. It is a
  // counter, not a flag, because this can run inside DeliverContacts.
  ++delivering;
  for (size_t i = 0; i < exits.size(); ++i) {
    if (exits[i].sent || !owes(exits[i])) continue;
    // Marked before the call so that a nested flush doesn't tell it twice, and copied because a
    // callback may add exits and move the vector's storage.
    exits[i].sent = true;
    ExitRecord e = exits[i];
    if (notify) DeliverExit(e);
  }
  --delivering;
}

void PhysicsImpl::FlushExitsOf(ColliderNode& n, bool notify) {
  FlushExitsWhere([&](const ExitRecord& e) { return e.a == &n || e.b == &n; }, notify);
}

void PhysicsImpl::FlushExitsOfBody(BodyNode& b, bool notify) {
  FlushExitsWhere([&](const ExitRecord& e) { return e.bodyA == &b || e.bodyB == &b; }, notify);
}

namespace {

// Tells one side: its collider's object, then the object of its body if that differs.
template <class Fn>
void Notify(ColliderNode* self, BodyNode* selfBody, ColliderNode* other, Fn&& fn) {
  auto tellObject = [&](Object* o) {
    // The size and the component are read afresh on each turn, since a callback may add or remove
    // components. The walk ends as soon as either collider has been destroyed.
    for (size_t i = 0; i < o->components().size(); ++i) {
      if (!Alive(self) || !Alive(other)) return false;
      Component* c = o->components()[i].get();
      if (c->isActiveAndEnabled()) fn(c);
    }
    return Alive(self) && Alive(other);
  };
  Object* own = self->collider->gameObject();
  if (!tellObject(own)) return;
  if (selfBody && selfBody->rb) {
    Object* bo = selfBody->rb->gameObject();
    if (bo != self->collider->gameObject()) tellObject(bo);
  }
}

}  // namespace

void PhysicsImpl::DeliverExit(const ExitRecord& e) {
  if (!Alive(e.a) || !Alive(e.b)) return;
  if (e.trigger) {
    Notify(e.a, e.bodyA, e.b, [&](Component* c) { c->OnTriggerExit(*e.b->collider); });
    // The first side's callbacks may destroy either collider, in which case the second side is not
    // told.
    if (!Alive(e.a) || !Alive(e.b)) return;
    Notify(e.b, e.bodyB, e.a, [&](Component* c) { c->OnTriggerExit(*e.a->collider); });
    return;
  }
  Collision ca;
  ca.collider = e.b->collider;
  ca.gameObject = e.b->collider->gameObject();
  ca.rigidbody = e.bodyB ? e.bodyB->rb : nullptr;
  ca.thisCollider = e.a->collider;
  ca.relativeVelocity = e.relVel;
  Notify(e.a, e.bodyA, e.b, [&](Component* c) { c->OnCollisionExit(ca); });
  if (!Alive(e.a) || !Alive(e.b)) return;
  Collision cb;
  cb.collider = e.a->collider;
  cb.gameObject = e.a->collider->gameObject();
  cb.rigidbody = e.bodyA ? e.bodyA->rb : nullptr;
  cb.thisCollider = e.b->collider;
  // The relative velocity is stored as b's minus a's, so the other side sees it negated.
  cb.relativeVelocity = -e.relVel;
  Notify(e.b, e.bodyB, e.a, [&](Component* c) { c->OnCollisionExit(cb); });
}

void PhysicsImpl::DeliverPair(size_t index, bool enter) {
  ColliderNode* a = pairs[index].a;
  ColliderNode* b = pairs[index].b;
  if (pairs[index].trigger) {
    Notify(a, a->body, b, [&](Component* c) {
      if (enter)
        c->OnTriggerEnter(*b->collider);
      else
        c->OnTriggerStay(*b->collider);
    });
    if (!Alive(a) || !Alive(b)) return;
    Notify(b, b->body, a, [&](Component* c) {
      if (enter)
        c->OnTriggerEnter(*a->collider);
      else
        c->OnTriggerStay(*a->collider);
    });
    return;
  }
  const PairRecord& p = pairs[index];
  Collision ca;
  ca.collider = b->collider;
  ca.gameObject = b->collider->gameObject();
  ca.rigidbody = b->body ? b->body->rb : nullptr;
  ca.thisCollider = a->collider;
  // The contacts are a view into a buffer that the next step refills, so a listener has to copy
  // what it wants to keep beyond the call.
  ca.contacts = std::span<const ContactPoint>(points.data() + p.first, p.count);
  ca.relativeVelocity = p.relVel;
  Notify(a, a->body, b, [&](Component* c) {
    if (enter)
      c->OnCollisionEnter(ca);
    else
      c->OnCollisionStay(ca);
  });
  if (!Alive(a) || !Alive(b)) return;
  // The second side gets its own copy, with normals reversed and the two colliders swapped, so
  // that thisCollider is its own in each point.
  flipped.clear();
  for (uint32_t i = 0; i < p.count; ++i) {
    ContactPoint cp = points[p.first + i];
    cp.normal = -cp.normal;
    std::swap(cp.thisCollider, cp.otherCollider);
    flipped.push_back(cp);
  }
  Collision cb;
  cb.collider = a->collider;
  cb.gameObject = a->collider->gameObject();
  cb.rigidbody = a->body ? a->body->rb : nullptr;
  cb.thisCollider = b->collider;
  cb.contacts = std::span<const ContactPoint>(flipped.data(), flipped.size());
  cb.relativeVelocity = -p.relVel;
  Notify(b, b->body, a, [&](Component* c) {
    if (enter)
      c->OnCollisionEnter(cb);
    else
      c->OnCollisionStay(cb);
  });
}

void PhysicsImpl::DeliverContacts() {
  ++delivering;
  // Exits that callbacks queue during this pass lie beyond the count and stay for the next step,
  // unless a destroy flushes them earlier.
  const size_t exitCount = exits.size();
  for (size_t i = 0; i < exitCount; ++i) {
    if (exits[i].sent) continue;
    exits[i].sent = true;
    ExitRecord e = exits[i];
    DeliverExit(e);
  }
  for (size_t i = 0; i < pairs.size(); ++i) {
    PairRecord& p = pairs[i];
    if (p.removed || !p.a->inWorld || !p.b->inWorld) continue;
    bool enter = !p.entered;
    // Set before the callbacks run. If one of them disables a collider, EndPairs sees that the
    // enter was told and queues the matching exit.
    p.entered = true;
    DeliverPair(i, enter);
  }
  --delivering;
  exits.erase(std::remove_if(exits.begin(), exits.end(), [](const ExitRecord& e) { return e.sent; }), exits.end());
  pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const PairRecord& p) { return p.removed; }),
              pairs.end());
}

// ---- interpolation for drawing ---------------------------------------------------------

void PhysicsImpl::BeginFrame(World&) {
  for (BodyNode* b : bodies) {
    if (!b->interpShown) continue;
    Transform& t = b->rb->object().transform;
    // The physics pose is restored before the frame's code runs, so it doesn't work with the
    // smoothed one. A transform that differs from what was shown has been moved by code and is
    // left alone.
    if (t.localPosition == b->shownLocalPos && t.localRotation == b->shownLocalRot) {
      t.localPosition = b->physLocalPos;
      t.localRotation = b->physLocalRot;
    }
    b->interpShown = false;
  }
}

void PhysicsImpl::AfterUpdate(World& world) {
  const TimeInfo& time = world.time;
  if (time.fixedDeltaTime <= 0) return;
  // How far the frame lies past the last fixed step, as a share of a step. With time 1.03,
  // fixedTime 1.02 and a step of 0.02, alpha is 0.5 and the body is drawn halfway between its last
  // two poses, so drawing trails the simulation by up to one step.
  float alpha = static_cast<float>((time.time - time.fixedTime) / time.fixedDeltaTime);
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  for (BodyNode* b : bodies) {
    if (b->kinematic || b->rb->interpolation != RigidbodyInterpolation::Interpolate) continue;
    Object& o = b->rb->object();
    Pose now = WorldPose(o);
    if (!(now.p == b->synced.p) || !(now.q == b->synced.q)) continue;  // moved by code since the step
    if (b->prevPos == b->currPos && b->prevRot == b->currRot) continue;
    Transform& t = o.transform;
    b->physLocalPos = t.localPosition;
    b->physLocalRot = t.localRotation;
    t.SetPosition(Lerp(b->prevPos, b->currPos, alpha));
    t.SetRotation(Slerp(b->prevRot, b->currRot, alpha));
    // Read back after setting, because the conversion to local coordinates rounds and BeginFrame
    // compares for exact equality.
    b->shownLocalPos = t.localPosition;
    b->shownLocalRot = t.localRotation;
    b->interpShown = true;
  }
}

}  // namespace detail

// ---- PhysicsWorld ---------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<detail::PhysicsImpl>(*this)) {}
// Defined here, where PhysicsImpl is a complete type, as unique_ptr needs that to delete it.
PhysicsWorld::~PhysicsWorld() = default;

// The subsystem is created on first use, so a world that doesn't ask for physics doesn't carry
// one.
PhysicsWorld& PhysicsWorld::Of(World& world) {
  if (auto* p = world.GetSubsystem<PhysicsWorld>()) return *p;
  return *world.AddSubsystem<PhysicsWorld>();
}

Vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::SetGravity(Vec3 g) {
  impl_->gravity = g;
  impl_->dyn.setGravity(detail::ToBt(g));
  // Bullet's own setGravity passes the new value on to active bodies only, so sleeping ones get it
  // here. They are not woken by it.
  for (detail::BodyNode* b : impl_->bodies)
    if (!b->kinematic && b->useGravity) b->body->setGravity(detail::ToBt(g));
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) { impl_->SetIgnore(a, b, ignore); }
bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const { return impl_->Ignored(a, b); }

int PhysicsWorld::bodiesInWorld() const { return static_cast<int>(impl_->bodies.size()); }
int PhysicsWorld::collidersInWorld() const { return impl_->collidersInWorld; }
// Differs from the two counts above: each added body is one object however many solids it has,
// while scenery and trigger parts have one each.
int PhysicsWorld::collisionObjects() const { return impl_->dyn.getNumCollisionObjects(); }

void PhysicsWorld::BeginFrame(World& world) { impl_->BeginFrame(world); }
void PhysicsWorld::PhysicsStep(World&, float dt) { impl_->Step(dt); }
void PhysicsWorld::AfterUpdate(World& world) { impl_->AfterUpdate(world); }

}  // namespace vg
