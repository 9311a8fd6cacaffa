// Ray casts and sphere overlaps: Bullet's broadphase finds the candidates, exact
// tests on our own shape descriptions decide.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_impl.h"

namespace vg {
namespace detail {

namespace {

// Answers ray and sphere queries against the current world's colliders. The static Physics calls
// find that world's PhysicsImpl, which validates the input, lets the broadphase fill a shared
// candidate list, and then runs an exact test per collider in the collider's own frame. Results
// are sorted before they are returned, so their order does not depend on how the broadphase walks
// its tree. The candidate and hit scratch lists are reused between queries, so two queries on one
// world must not overlap in time. Poses are read as the physics objects hold them; nothing here
// syncs them except SyncTransforms.
constexpr float kParallel = 1e-12f;

// Gathers the collision objects whose bounds meet the query box. `out` must be set before the
// broadphase runs, since process dereferences it unchecked.
struct AabbCollect : btBroadphaseAabbCallback {
  std::vector<btCollisionObject*>* out = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    out->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

// Ray counterpart of AabbCollect. Besides `out`, the inherited inverse direction, signs and length
// must be filled in by the caller, because the broadphase's ray traversal reads them.
struct RayCollect : btBroadphaseRayCallback {
  std::vector<btCollisionObject*>* out = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    out->push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};

float Axis(const btVector3& v, int i) { return v[i]; }

// Ray against shapes in their own frame. `lo` origin, `ld` unit direction. Origins
// inside a shape never hit it.
bool RayBox(const btVector3& lo, const btVector3& ld, const Vec3& h, float maxT, float& t, btVector3& n) {
  const float he[3] = {h.x, h.y, h.z};
  if (std::fabs(lo.x()) <= he[0] && std::fabs(lo.y()) <= he[1] && std::fabs(lo.z()) <= he[2]) return false;
  float tmin = -INFINITY, tmax = INFINITY;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    float o = Axis(lo, i), d = Axis(ld, i);
    // Dividing by a near-zero component would give huge or NaN times. Such a ray never crosses
    // this pair of faces, so it either stays between them or misses the box.
    if (std::fabs(d) < kParallel) {
      if (std::fabs(o) > he[i]) return false;
      continue;
    }
    float t1 = (-he[i] - o) / d, t2 = (he[i] - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    // The strict comparison lets the lowest axis supply the normal when a ray enters exactly on an
    // edge or corner.
    if (t1 > tmin) {
      tmin = t1;
      axis = i;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  // A negative entry time means the box lies behind the origin, as origins inside were rejected
  // above.
  if (axis < 0 || tmin < 0 || tmin > maxT) return false;
  t = tmin;
  n = btVector3(0, 0, 0);
  // The entered face looks against the ray, so its normal has the opposite sign to the direction
  // on that axis.
  n[axis] = Axis(ld, axis) > 0 ? -1 : 1;
  return true;
}

// Solves the quadratic with its leading coefficient taken as 1, which requires ld to be unit
// length. As c > 0 puts the origin outside, both roots share a sign, so a negative near root means
// the sphere is behind.
bool RaySphereNear(const btVector3& lo, const btVector3& ld, float r, float maxT, float& t, btVector3& n) {
  float c = lo.length2() - r * r;
  if (c <= 0) return false;
  float b = lo.dot(ld);
  float disc = b * b - c;
  if (disc < 0) return false;
  float hit = -b - std::sqrt(disc);
  if (hit < 0 || hit > maxT) return false;
  t = hit;
  n = (lo + ld * hit) / r;
  return true;
}

// Far origins lose the radius in the quadratic: start from near the shape instead.
float Approach(const btVector3& lo, const btVector3& ld, float reach) {
  return std::max(0.0f, -lo.dot(ld) - reach);
}

// With r = 1, an origin at (-1000,0,0) and direction +x, skip is 997 and the solve starts from x =
// -3. There b = -3, c = 8 and the hit is 2, giving t = 999. The reach exceeds the radius, so a
// skipped start cannot land inside the sphere.
bool RaySphere(const btVector3& lo, const btVector3& ld, float r, float maxT, float& t, btVector3& n) {
  if (lo.length2() <= r * r) return false;
  float skip = Approach(lo, ld, 2 * r + 1);
  if (!RaySphereNear(lo + ld * skip, ld, r, maxT - skip, t, n)) return false;
  t += skip;
  return true;
}

// Treats the capsule as a cylinder side along axis k plus a sphere at each end, and keeps the
// earliest entry. Times are measured from the advanced start until skip is added back.
bool RayCapsule(const btVector3& origin, const btVector3& ld, int k, float r, float hh, float maxT, float& t,
                btVector3& n) {
  {
    btVector3 q = origin;
    // Removing the clamped axial part leaves the offset from the nearest point of the core
    // segment, so its length is the distance to compare with r.
    q[k] -= std::clamp(Axis(origin, k), -hh, hh);
    if (q.length2() <= r * r) return false;
  }
  float skip = Approach(origin, ld, 2 * (r + hh) + 1);
  btVector3 lo = origin + ld * skip;
  maxT -= skip;
  float along = Axis(lo, k);
  float best = INFINITY;
  btVector3 bestN;
  // Dropping the axial component turns the side into a circle in the cross-section. dx is then no
  // longer unit length, so the quadratic below keeps its coefficient a.
  btVector3 ox = lo, dx = ld;
  ox[k] = 0;
  dx[k] = 0;
  float a = dx.length2();
  // A ray running along the axis cannot enter through the side; only the end spheres can stop it.
  if (a > kParallel) {
    float b = ox.dot(dx), c = ox.length2() - r * r;
    float disc = b * b - a * c;
    if (disc >= 0) {
      float hit = (-b - std::sqrt(disc)) / a;
      float y = along + Axis(ld, k) * hit;
      // The side is solved as an infinite cylinder, so hits beyond the segment's ends are dropped
      // and left to the end spheres.
      if (hit >= 0 && std::fabs(y) <= hh) {
        best = hit;
        bestN = (ox + dx * hit) / r;
      }
    }
  }
  for (float end : {-hh, hh}) {
    btVector3 rel = lo;
    rel[k] -= end;
    float ts;
    btVector3 ns;
    if (RaySphere(rel, ld, r, maxT, ts, ns) && ts < best) {
      best = ts;
      bestN = ns;
    }
  }
  if (!(best <= maxT)) return false;
  t = best + skip;
  n = bestN;
  return true;
}

// Clips the ray against half-spaces whose outward normal is xyz and offset is w. Planes faced
// head-on push the entry later, the others pull the exit earlier, and crossing values mean a miss.
// For normal (1,0,0) and w = 1, a ray from (5,0,0) along -x has dist = -4 and denom = -1, so it
// enters at 4.
bool RayPlanes(const btVector3& lo, const btVector3& ld, const std::vector<btVector4>& planes, float maxT, float& t,
               btVector3& n) {
  if (planes.empty()) return false;
  float enter = -INFINITY, leave = INFINITY;
  bool outside = false;
  btVector3 en(0, 0, 0);
  for (const btVector4& p : planes) {
    btVector3 pn(p.x(), p.y(), p.z());
    float dist = p.w() - pn.dot(lo);  // positive inside
    float denom = pn.dot(ld);
    if (dist < 0) outside = true;
    if (std::fabs(denom) < kParallel) {
      if (dist < 0) return false;
      continue;
    }
    float tp = dist / denom;
    if (denom < 0) {
      if (tp > enter) {
        enter = tp;
        en = pn;
      }
    } else {
      leave = std::min(leave, tp);
    }
    if (enter > leave) return false;
  }
  // Without a plane that has the origin strictly outside, the ray starts within or on the hull and
  // is no hit, matching the other shapes.
  if (!outside || enter < 0 || enter > maxT) return false;
  t = enter;
  n = en;
  return true;
}

// Clips a ray to the broadphase's bounds, so endless rays have a finite end.
float ClipToWorld(const btBroadphaseInterface& bp, const btVector3& o, const btVector3& d, float maxDistance) {
  btVector3 mn, mx;
  bp.getBroadphaseAabb(mn, mx);
  mn -= btVector3(1, 1, 1);
  mx += btVector3(1, 1, 1);
  float tmin = 0, tmax = maxDistance;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < kParallel) {
      if (o[i] < mn[i] || o[i] > mx[i]) return -1;
      continue;
    }
    float t1 = (mn[i] - o[i]) / d[i], t2 = (mx[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return -1;
  }
  return tmax;
}

bool Valid(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// A solid part has no pose of its own: it takes the body's, combined with its child transform when
// it sits in a compound. Other colliders use their own collision object.
btTransform PhysicsImpl::ColliderWorld(const ColliderNode& n) const {
  if (n.role == Role::kSolidPart && n.body) {
    if (n.body->direct || n.childIndex < 0) return n.body->body->getWorldTransform();
    return n.body->body->getWorldTransform() * n.body->compound->getChildTransform(n.childIndex);
  }
  return n.object->getWorldTransform();
}

// An explicit choice in the query wins; any other value falls back to the world's setting.
bool PhysicsImpl::HitsTriggers(QueryTriggerInteraction q) const {
  if (q == QueryTriggerInteraction::Ignore) return false;
  if (q == QueryTriggerInteraction::Collide) return true;
  return owner.queriesHitTriggers;
}

// Reports at most one entry point per collider, nearest first, and returns the count. Invalid
// input leaves `out` empty.
int PhysicsImpl::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, int mask, QueryTriggerInteraction q,
                            std::vector<RaycastHit>& out) {
  out.clear();
  ReserveAtLeast(out, ScratchBound());
  // NaN needs its own check, because it would pass the `< 0` comparison.
  if (!Valid(origin) || !Valid(direction) || std::isnan(maxDistance) || maxDistance < 0) return 0;
  Vec3 d = direction.Normalized();
  if (d.LengthSq() == 0) return 0;
  btVector3 o = ToBt(origin), bd = ToBt(d);
  // The clipped length serves only the broadphase; the exact tests below still use maxDistance.
  float reach = ClipToWorld(broadphase, o, bd, maxDistance);
  if (reach < 0) return 0;
  btVector3 to = o + bd * reach;
  candidates.clear();
  RayCollect cb;
  cb.out = &candidates;
  for (int i = 0; i < 3; ++i) {
    // A zero component gets a large finite inverse in place of a division by zero.
    cb.m_rayDirectionInverse[i] = bd[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / bd[i];
    cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
  }
  cb.m_lambda_max = bd.dot(to - o);
  broadphase.rayTest(o, to, cb);
  const bool triggers = HitsTriggers(q);
  auto test = [&](const ColliderNode* n) {
    if (!n || !n->inWorld || !n->shape || !n->collider) return;
    if (n->trigger && !triggers) return;
    Object* obj = n->collider->gameObject();
    if (!(mask & Layers::Bit(obj->layer))) return;
    btTransform tw = ColliderWorld(*n);
    btVector3 lo = tw.invXform(o);
    // The transpose inverts a pure rotation, so lengths are kept and the local t is also the world
    // distance.
    btVector3 ld = tw.getBasis().transpose() * bd;
    float t = 0;
    btVector3 ln;
    bool hit = false;
    switch (n->desc.type) {
      case Collider::Shape::Box: hit = RayBox(lo, ld, n->desc.half, maxDistance, t, ln); break;
      case Collider::Shape::Sphere: hit = RaySphere(lo, ld, n->desc.radius, maxDistance, t, ln); break;
      case Collider::Shape::Capsule:
        hit = RayCapsule(lo, ld, n->desc.axis, n->desc.radius, n->desc.halfHeight, maxDistance, t, ln);
        break;
      case Collider::Shape::ConvexMesh: hit = RayPlanes(lo, ld, n->meshPlanes, maxDistance, t, ln); break;
    }
    if (!hit) return;
    RaycastHit h;
    h.collider = n->collider;
    h.rigidbody = n->body ? n->body->rb : nullptr;
    h.gameObject = obj;
    h.distance = t;
    h.point = origin + d * t;
    h.normal = FromBt(tw.getBasis() * ln).Normalized();
    out.push_back(h);
  };
  for (btCollisionObject* co : candidates) {
    auto* info = static_cast<const ObjInfo*>(co->getUserPointer());
    if (!info) continue;
    // An object stands either for one collider or for a body with several, and in the latter case
    // each child is tested and reported separately.
    if (info->single)
      test(info->single);
    else if (info->body)
      for (const ColliderNode* n : info->body->children) test(n);
  }
  std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
    // Equal distances fall back to the id, so ties come out in a repeatable order.
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.collider->physicsId() < b.collider->physicsId();
  });
  return static_cast<int>(out.size());
}

// Runs the full query and takes the front of the sorted list. `hit` may be null, and is left
// untouched on a miss.
bool PhysicsImpl::Raycast(Vec3 origin, Vec3 dir, float maxDistance, int mask, QueryTriggerInteraction q,
                          RaycastHit* hit) {
  RaycastAll(origin, dir, maxDistance, mask, q, hitScratch);
  if (hitScratch.empty()) return false;
  if (hit) *hit = hitScratch.front();
  return true;
}

// Lists colliders within `radius` of the centre, with exact contact counted as touching. A radius
// of zero is accepted and acts as a point test. The result is ordered by id, not by distance.
int PhysicsImpl::OverlapSphere(Vec3 center, float radius, int mask, QueryTriggerInteraction q,
                               std::vector<Collider*>& out) {
  out.clear();
  ReserveAtLeast(out, ScratchBound());
  if (!Valid(center) || !std::isfinite(radius) || radius < 0) return 0;
  btVector3 c = ToBt(center);
  btVector3 ext(radius, radius, radius);
  candidates.clear();
  AabbCollect cb;
  cb.out = &candidates;
  broadphase.aabbTest(c - ext, c + ext, cb);
  const bool triggers = HitsTriggers(q);
  auto test = [&](const ColliderNode* n) {
    if (!n || !n->inWorld || !n->shape || !n->collider) return;
    if (n->trigger && !triggers) return;
    if (!(mask & Layers::Bit(n->collider->gameObject()->layer))) return;
    btTransform tw = ColliderWorld(*n);
    btVector3 lc = tw.invXform(c);
    bool touch = false;
    switch (n->desc.type) {
      case Collider::Shape::Box: {
        const Vec3& h = n->desc.half;
        // Clamping gives the box's nearest point, which is the centre itself when that is inside.
        // With half extents of 1, a centre at (3,0,0) clamps to (1,0,0), so radius 2 just touches:
        // 4 <= 4.
        btVector3 closest(std::clamp(lc.x(), -h.x, h.x), std::clamp(lc.y(), -h.y, h.y), std::clamp(lc.z(), -h.z, h.z));
        touch = (lc - closest).length2() <= radius * radius;
        break;
      }
      case Collider::Shape::Sphere:
        touch = lc.length() <= n->desc.radius + radius;
        break;
      case Collider::Shape::Capsule: {
        btVector3 qv = lc;
        qv[n->desc.axis] -= std::clamp(lc[n->desc.axis], -n->desc.halfHeight, n->desc.halfHeight);
        touch = qv.length() <= n->desc.radius + radius;
        break;
      }
      case Collider::Shape::ConvexMesh: {
        btGjkEpaSolver2::sResults res;
        // The solver receives the collider's transform, so it takes the world-space centre c
        // rather than lc. With zero margin the distance is measured from the centre and compared
        // with the radius afterwards.
        btScalar dist =
            btGjkEpaSolver2::SignedDistance(c, 0, static_cast<const btConvexShape*>(n->shape), tw, res);
        touch = dist <= radius;
        break;
      }
    }
    if (touch) out.push_back(n->collider);
  };
  for (btCollisionObject* co : candidates) {
    auto* info = static_cast<const ObjInfo*>(co->getUserPointer());
    if (!info) continue;
    if (info->single)
      test(info->single);
    else if (info->body)
      for (const ColliderNode* n : info->body->children) test(n);
  }
  std::sort(out.begin(), out.end(), [](Collider* a, Collider* b) { return a->physicsId() < b->physicsId(); });
  return static_cast<int>(out.size());
}

}  // namespace detail

// ---- Physics ------------------------------------------------------------------------------

namespace {

// For reads and queries: returns null when there is no world or it has no physics yet, and callers
// then answer with defaults or empty results.
detail::PhysicsImpl* CurrentImpl() {
  World* w = World::CurrentOrNull();
  if (!w) return nullptr;
  PhysicsWorld* p = w->GetSubsystem<PhysicsWorld>();
  return p ? &p->impl() : nullptr;
}

// For setters, so a setting made before the world has physics is not lost. It is null only when
// there is no current world.
detail::PhysicsImpl* CurrentImplOrMake() {
  World* w = World::CurrentOrNull();
  return w ? &PhysicsWorld::Of(*w).impl() : nullptr;
}

}  // namespace

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, int layerMask, RaycastHit* hit,
                      QueryTriggerInteraction triggers) {
  detail::PhysicsImpl* impl = CurrentImpl();
  return impl && impl->Raycast(origin, direction, maxDistance, layerMask, triggers, hit);
}

bool Physics::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
  return Raycast(origin, direction, maxDistance, layerMask, &hit, triggers);
}

int Physics::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, int layerMask, std::vector<RaycastHit>& out,
                        QueryTriggerInteraction triggers) {
  detail::PhysicsImpl* impl = CurrentImpl();
  // The list is cleared here too, so a reused vector never keeps hits from an earlier call.
  if (!impl) {
    out.clear();
    return 0;
  }
  return impl->RaycastAll(origin, direction, maxDistance, layerMask, triggers, out);
}

std::vector<RaycastHit> Physics::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, int layerMask,
                                            QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> out;
  RaycastAll(origin, direction, maxDistance, layerMask, out, triggers);
  return out;
}

int Physics::OverlapSphere(Vec3 center, float radius, int layerMask, std::vector<Collider*>& out,
                           QueryTriggerInteraction triggers) {
  detail::PhysicsImpl* impl = CurrentImpl();
  if (!impl) {
    out.clear();
    return 0;
  }
  return impl->OverlapSphere(center, radius, layerMask, triggers, out);
}

std::vector<Collider*> Physics::OverlapSphere(Vec3 center, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
  std::vector<Collider*> out;
  OverlapSphere(center, radius, layerMask, out, triggers);
  return out;
}

void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  if (auto* impl = CurrentImplOrMake()) impl->SetIgnore(layerA, layerB, ignore);
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
  detail::PhysicsImpl* impl = CurrentImpl();
  return impl && impl->Ignored(layerA, layerB);
}

Vec3 Physics::gravity() {
  detail::PhysicsImpl* impl = CurrentImpl();
  // Without physics, reports the default downward gravity.
  return impl ? impl->gravity : Vec3{0, -9.81f, 0};
}

void Physics::SetGravity(Vec3 g) {
  if (auto* impl = CurrentImplOrMake()) impl->owner.SetGravity(g);
}

bool Physics::queriesHitTriggers() {
  detail::PhysicsImpl* impl = CurrentImpl();
  return impl ? impl->owner.queriesHitTriggers : true;
}

void Physics::SetQueriesHitTriggers(bool on) {
  if (auto* impl = CurrentImplOrMake()) impl->owner.queriesHitTriggers = on;
}

// Makes transform changes visible to queries made before the next step. Poses must be synced
// first, because the bounds the broadphase searches are computed from them.
void Physics::SyncTransforms() {
  if (detail::PhysicsImpl* impl = CurrentImpl()) {
    impl->Sync(false, 0);
    impl->dyn.updateAabbs();
  }
}

}  // namespace vg
