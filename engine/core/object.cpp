/*
 * Keeps the object tree, derives world poses from it and decides when components wake, enable and
 * disable. World poses are not stored: each query walks up the parents, so changing one local
 * value moves the whole subtree. Objects and components hold the state flags, while the World is
 * called to run the lifecycle steps, timed calls and routines. Those steps can run component code
 * that changes the same flags and lists, so the code reads flags again after a call and loops by
 * index.
 */
#include "engine/core/object.h"

#include <algorithm>

#include "engine/core/routine.h"
#include "engine/core/world.h"

namespace vg {

// ---- Transform -------------------------------------------------------------

Transform* Transform::parent() const {
  Object* p = owner_ ? owner_->parent() : nullptr;
  return p ? &p->transform : nullptr;
}

Mat4 Transform::LocalToWorld() const {
  Mat4 m = LocalMatrix();
  // Each parent goes on the left, so the local matrix applies first and the root's last.
  for (Transform* p = parent(); p; p = p->parent()) m = p->LocalMatrix() * m;
  return m;
}

// Carries the local position up through each parent without building matrices. A child at x = 1
// under a parent at x = 10 with scale 2 is at 10 + 2 * 1 = 12.
Vec3 Transform::position() const {
  Vec3 p = localPosition;
  for (Transform* t = parent(); t; t = t->parent())
    p = t->localPosition + t->localRotation * Scale(t->localScale, p);
  return p;
}

void Transform::SetPosition(Vec3 world) {
  Transform* p = parent();
  // If the parent's matrix cannot be inverted, as with a zero scale, Inverse returns the identity
  // and the world position is stored as the local one.
  localPosition = p ? p->InverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
  Quat q = localRotation;
  for (Transform* t = parent(); t; t = t->parent()) q = t->localRotation * q;
  return q;
}

void Transform::SetRotation(Quat world) {
  Transform* p = parent();
  // Taking off the parent's rotation on the left cancels it when rotation() multiplies it back on.
  localRotation = p ? (p->rotation().Inverse() * world).Normalized() : world;
}

// A per-axis product that ignores rotation, so it is only approximate when a rotated child sits
// under a non-uniform scale.
Vec3 Transform::lossyScale() const {
  Vec3 s = localScale;
  for (Transform* t = parent(); t; t = t->parent()) s = Scale(s, t->localScale);
  return s;
}

// ---- Component ---------------------------------------------------------------

Component::~Component() { StopListening(); }

void Component::StopListening() {
  // The subscriptions are shared pointers, so clearing the list alone might not end them.
  for (auto& s : subscriptions_) s->End();
  subscriptions_.clear();
}

// Needs object_, which Attach sets after construction, so a component's constructor must not call
// this or world().
Transform& Component::transform() const { return object_->transform; }
World& Component::world() const { return object_->world(); }

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy();
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Before Awake or on an inactive object only the flag changes; it is read again when the object
  // becomes active.
  if (destroyed_ || !awoken_ || !object_->activeInHierarchy()) return;
  if (on) world().EnableComponent(this);
  else world().DisableComponent(this);
}

void Component::Invoke(float delay, std::function<void()> fn) {
  world().AddTimedCall(this, delay, -1.0f, std::move(fn));
}
void Component::InvokeRepeating(float delay, float rate, std::function<void()> fn) {
  // A rate of 0 or less is raised to 0.0001, which keeps a repeating call distinct from the -1
  // that Invoke passes.
  world().AddTimedCall(this, delay, std::max(rate, 1e-4f), std::move(fn));
}
void Component::CancelInvoke() { world().CancelTimedCalls(this); }
bool Component::IsInvoking() const { return world().HasTimedCalls(this); }
void Component::StartRoutine(Routine&& r) { world().AddRoutine(this, std::move(r)); }
void Component::StopAllRoutines() { world().StopRoutines(this); }

// ---- Object --------------------------------------------------------------------

Object::Object(World* world, std::string n) : name(std::move(n)), world_(world) {
  transform.owner_ = this;
}

Object::~Object() {
  // Reverse order of creation, as components often depend on earlier ones.
  while (!components_.empty()) components_.pop_back();
}

// The object owns the component, while the World's list holds a plain pointer to it. On an
// inactive object outside a build, waking waits for RefreshActive.
void Object::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = this;
  components_.push_back(std::move(c));
  world_->components_.push_back(raw);
  if (world_->buildDepth_ > 0) {
    world_->pendingAwake_.push_back(raw);
    return;
  }
  if (activeInHierarchy_) {
    world_->AwakeComponent(raw);
    // Awake may have disabled or destroyed the component or deactivated the object, so all three
    // are tested again.
    if (raw->enabled_ && !raw->destroyed_ && activeInHierarchy_) world_->EnableComponent(raw);
  }
}

void Object::SetActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void Object::RefreshActive(bool parentActive) {
  bool now = parentActive && activeSelf_;
  // The children depend only on this result, so if it is unchanged the subtree needs no visit.
  // Switching an object under an inactive parent just records activeSelf_.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (now) {
    // A callback may add components and make the vector reallocate, which would break iterators
    // but not an index.
    for (size_t i = 0; i < components_.size(); ++i) {
      Component* c = components_[i].get();
      if (c->destroyed_) continue;
      if (!c->awoken_) {
        if (world_->buildDepth_ > 0) { world_->pendingAwake_.push_back(c); continue; }
        world_->AwakeComponent(c);
      }
      // The enabledCalled_ test avoids a second OnEnable for a component that was already enabled
      // during this loop, for example through Attach.
      if (c->enabled_ && !c->enabledCalled_ && activeInHierarchy_) world_->EnableComponent(c);
    }
  } else {
    world_->StopRoutinesOf(this);
    for (size_t i = 0; i < components_.size(); ++i) world_->DisableComponent(components_[i].get());
  }
  // Children see the state this object ended with (a callback may have changed it).
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActive(activeInHierarchy_);
}

int Object::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : world_->roots_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void Object::SetSiblingIndex(int index) {
  auto& list = parent_ ? parent_->children_ : world_->roots_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The index counts positions after removal: moving A to 1 in A, B, C gives B, A, C.
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, this);
}

// An object counts as a child of itself, which also lets SetParent refuse an object as its own
// parent.
bool Object::IsChildOf(const Object* other) const {
  for (const Object* o = this; o; o = o->parent_)
    if (o == other) return true;
  return false;
}

void Object::SetParent(Object* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && newParent->IsChildOf(this)) return;  // would make a cycle
  Vec3 wp;
  Quat wr;
  Vec3 ws;
  // Read before relinking, because these values are computed through the old parent.
  if (worldPositionStays) { wp = transform.position(); wr = transform.rotation(); ws = transform.lossyScale(); }
  auto& oldList = parent_ ? parent_->children_ : world_->roots_;
  oldList.erase(std::remove(oldList.begin(), oldList.end(), this), oldList.end());
  parent_ = newParent;
  (parent_ ? parent_->children_ : world_->roots_).push_back(this);
  if (worldPositionStays) {
    transform.SetPosition(wp);
    transform.SetRotation(wr);
    Vec3 ps = parent_ ? parent_->transform.lossyScale() : Vec3::One();
    // Divides out the new parent's scale: world scale 6 under a parent of 2 becomes 3. An axis
    // where the parent is 0 keeps the world value.
    transform.localScale = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                            ps.z != 0 ? ws.z / ps.z : ws.z};
  }
  // The new parent may differ from the old one in being active.
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

Object* Object::Find(std::string_view path) const {
  const Object* cur = this;
  while (!path.empty() && cur) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Object* next = nullptr;
    for (Object* ch : cur->children_)
      if (!ch->destroyed_ && ch->name == part) { next = ch; break; }
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  // An empty path never leaves this object and gives null.
  return const_cast<Object*>(cur == this ? nullptr : cur);
}

// Tests each child and then its subtree before the next sibling, so a deep match under the first
// child wins over the second child itself.
Object* Object::FindChildByName(std::string_view childName) const {
  for (Object* ch : children_) {
    if (!ch->destroyed_ && ch->name == childName) return ch;
    if (Object* f = ch->FindChildByName(childName)) return f;
  }
  return nullptr;
}

// Starts with the root's name, which Find called on that root does not expect.
std::string Object::Path() const {
  std::string p = name;
  for (const Object* o = parent_; o; o = o->parent_) p = o->name + "/" + p;
  return p;
}

}  // namespace vg
