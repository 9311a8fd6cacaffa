// Collider and Rigidbody components: thin fronts of the physics world.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_impl.h"

namespace vg {

using detail::PhysicsImpl;

namespace {
// PhysicsWorld::Of adds the physics subsystem when the World has none, so only the OnEnable paths
// come through here; every other call reaches the world through node_.
PhysicsImpl& ImplOf(Component& c) { return PhysicsWorld::Of(c.world()).impl(); }
}  // namespace

// ---- Bounds ----------------------------------------------------------------------------

bool Bounds::Contains(Vec3 p) const {
  Vec3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  Vec3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
  // Two boxes meet when their ranges overlap on all three axes; boxes that only share a face
  // count.
  return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

// Goes through corners because the box is stored as centre and half size. A default Bounds is a
// point at the origin, so growing one keeps the origin inside.
void Bounds::Encapsulate(Vec3 p) {
  Vec3 lo = min(), hi = max();
  lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
  hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  *this = FromMinMax(lo, hi);
}

// ---- Collider ------------------------------------------------------------------------

Collider::~Collider() {
  // Normally gone in OnDestroy; a collider freed without it leaves quietly.
  if (node_) node_->impl->DestroyCollider(*this, false);
}

void Collider::OnEnable() { ImplOf(*this).EnableCollider(*this); }
void Collider::OnDisable() {
  if (node_) node_->impl->DisableCollider(*this);
}
void Collider::OnDestroy() {
  // Passing true lets the exits be told while the component still exists; the destructor passes
  // false because the derived part is already gone by then.
  if (node_) node_->impl->DestroyCollider(*this, true);
}

// An enabled mesh collider whose points make no solid has a node but no shape, and so counts as
// outside.
bool Collider::inWorld() const { return node_ && node_->inWorld && node_->shape; }
uint64_t Collider::physicsId() const { return node_ ? node_->serial : 0; }

Rigidbody* Collider::attachedRigidbody() const {
  // In the world, the body recorded on the node answers. Otherwise the walk below starts at the
  // collider's own object and passes over disabled bodies to an enabled one higher up.
  if (node_ && node_->inWorld) return node_->body ? node_->body->rb : nullptr;
  for (const Object* p = gameObject(); p; p = p->parent())
    if (auto* r = p->GetComponent<Rigidbody>())
      if (r->enabled()) return r;
  return nullptr;
}

// Works from the component's current fields and transform, not from the node, so changes show here
// before the next step picks them up.
Bounds Collider::bounds() const {
  detail::Pose pose = detail::WorldPose(object());
  detail::ShapeDesc sp = detail::MakeSpec(*this, pose.s);
  Vec3 c = pose.p + pose.q * Scale(center, pose.s);
  Vec3 ax = pose.q * Vec3{1, 0, 0}, ay = pose.q * Vec3{0, 1, 0}, az = pose.q * Vec3{0, 0, 1};
  auto absv = [](Vec3 v) { return Vec3{std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; };
  switch (sp.type) {
    case Shape::Box:
      // Each world extent sums the half sizes weighted by the absolute parts of the turned axes:
      // half (2, 1, 1) turned 90 degrees about y gives (1, 1, 2).
      return {c, absv(ax) * sp.half.x + absv(ay) * sp.half.y + absv(az) * sp.half.z};
    case Shape::Sphere:
      return {c, Vec3{sp.radius, sp.radius, sp.radius}};
    case Shape::Capsule: {
      Vec3 a = sp.axis == 0 ? ax : (sp.axis == 1 ? ay : az);
      // The segment between the cap centres is projected like a box edge, then the radius is added
      // on every axis: upright with halfHeight 0.5 and radius 0.5 gives (0.5, 1, 0.5).
      return {c, absv(a) * sp.halfHeight + Vec3{sp.radius, sp.radius, sp.radius}};
    }
    case Shape::ConvexMesh: {
      const auto& v = static_cast<const MeshCollider&>(*this).vertices;
      if (v.empty()) return {c, {}};
      // Starts as a point at the first vertex, so the box doesn't take in c when the vertices lie
      // away from it.
      Bounds b{c + pose.q * Scale(v[0], sp.meshScale), {}};
      for (Vec3 p : v) b.Encapsulate(c + pose.q * Scale(p, sp.meshScale));
      return b;
    }
  }
  return {c, {}};
}

std::vector<Vec3> MeshCollider::Ramp(Vec3 size) {
  float w = size.x * 0.5f, h = size.y * 0.5f, l = size.z * 0.5f;
  return {{-w, -h, -l}, {w, -h, -l}, {-w, -h, l}, {w, -h, l}, {-w, h, l}, {w, h, l}};
}

// ---- Rigidbody -----------------------------------------------------------------------

Rigidbody::~Rigidbody() {
  if (node_) node_->impl->DestroyBody(*this, false);
}

void Rigidbody::OnEnable() { ImplOf(*this).EnableBody(*this); }
void Rigidbody::OnDisable() {
  if (node_) node_->impl->DisableBody(*this);
}
void Rigidbody::OnDestroy() {
  if (node_) node_->impl->DestroyBody(*this, true);
}

bool Rigidbody::inWorld() const { return node_ && node_->inWorld; }

Vec3 Rigidbody::velocity() const {
  if (inWorld()) return node_->impl->Velocity(*node_);
  // Outside the world the pending fields stand in for the simulated state.
  return pendingVelocity_;
}

void Rigidbody::SetVelocity(Vec3 v) {
  if (inWorld())
    node_->impl->SetVelocity(*node_, v);
  else if (!isKinematic)
    pendingVelocity_ = v;
}

Vec3 Rigidbody::angularVelocity() const {
  if (inWorld()) return node_->impl->AngularVelocity(*node_);
  return pendingAngular_;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
  if (inWorld())
    node_->impl->SetAngularVelocity(*node_, w);
  else if (!isKinematic)
    pendingAngular_ = w;
}

void Rigidbody::AddForce(Vec3 f, ForceMode mode) {
  if (inWorld()) {
    node_->impl->AddForce(*node_, f, mode);
    return;
  }
  // Outside the world only instant changes can be kept.
  float m = std::max(mass, 1e-4f);
  // An impulse is divided by the mass, so 10 on a mass of 2 adds 5; the floor on m keeps a zero
  // mass from dividing by zero. Other modes add no velocity here.
  if (mode == ForceMode::VelocityChange) pendingVelocity_ += f;
  if (mode == ForceMode::Impulse) pendingVelocity_ += f / m;
  pendingSleep_ = false;
}

void Rigidbody::Sleep() {
  if (inWorld())
    node_->impl->Sleep(*node_);
  else {
    // The pending motion is dropped for good: a later WakeUp clears only the sleep flag.
    pendingVelocity_ = {};
    pendingAngular_ = {};
    pendingSleep_ = true;
  }
}

void Rigidbody::WakeUp() {
  if (inWorld())
    node_->impl->Wake(*node_);
  else
    pendingSleep_ = false;
}

bool Rigidbody::IsSleeping() const {
  if (inWorld()) return node_->impl->Sleeping(*node_);
  return pendingSleep_;
}

Vec3 Rigidbody::position() const {
  // In the world this is the simulated pose, which can differ from the transform while that shows
  // an interpolated one.
  if (inWorld()) return node_->impl->BodyPose(*node_).p;
  return transform().position();
}

Quat Rigidbody::rotation() const {
  if (inWorld()) return node_->impl->BodyPose(*node_).q;
  return transform().rotation();
}

}  // namespace vg
