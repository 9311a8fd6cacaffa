/*
 * Owns one scene graph and advances it a frame at a time. Step moves the clock, runs physics,
 * timed calls, updates and routines, and leaves freeing and scene switching to the end. A
 * component built in a scope waits in pendingAwake_, then in pendingStart_, and gets updates only
 * once started_ is set. Destroy marks and queues, DestroyTree runs the callbacks, and
 * ReleaseDestroyed frees the memory, in that order. Routines and static helpers read g_current, so
 * Step and the destructor set it before any callback.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/routine.h"

namespace vg {

namespace {
World* g_current = nullptr;

// Held inside a function so the map is built on first use, which lets static initialisers register
// templates in whatever order they run.
std::unordered_map<std::string, Builder>& TemplateMap() {
  static std::unordered_map<std::string, Builder> m;
  return m;
}
std::unordered_map<std::string, SceneBuilder>& SceneMap() {
  static std::unordered_map<std::string, SceneBuilder> m;
  return m;
}
}  // namespace

namespace detail {
// Without a world the frame is 0. A routine that suspends then records 0, and Tick needs a later
// frame than the recorded one to resume it.
int64_t CurrentFrame() { return g_current ? g_current->time.frameCount : 0; }
double CurrentTime() { return g_current ? g_current->time.time : 0; }
double CurrentUnscaledTime() { return g_current ? g_current->time.unscaledTime : 0; }
void ReportRoutineException() {
  try {
    // Rethrows the exception being handled to learn its type, so call this only from inside a
    // handler, as unhandled_exception does; with no exception in flight, throw ends the program.
    throw;
  } catch (const std::exception& e) {
    LogError("routine", std::string("stopped by an exception: ") + e.what());
  } catch (...) {
    LogError("routine", "stopped by an unknown exception");
  }
}
}  // namespace detail

void Templates::Register(const std::string& name, Builder b) { TemplateMap()[name] = std::move(b); }
bool Templates::Has(const std::string& name) { return TemplateMap().count(name) != 0; }
void Templates::Clear() { TemplateMap().clear(); }
// The pointer survives later registrations, since unordered_map does not move its elements, but
// not Clear.
const Builder* Templates::Get(const std::string& name) {
  auto it = TemplateMap().find(name);
  return it == TemplateMap().end() ? nullptr : &it->second;
}
void Scenes::Register(const std::string& name, SceneBuilder b) { SceneMap()[name] = std::move(b); }
bool Scenes::Has(const std::string& name) { return SceneMap().count(name) != 0; }
const SceneBuilder* Scenes::Get(const std::string& name) {
  auto it = SceneMap().find(name);
  return it == SceneMap().end() ? nullptr : &it->second;
}

// Each slot is allocated on its own, so its address holds when routines_ grows while the routine
// is running.
struct World::RoutineSlot {
  Component* owner;
  Routine routine;
  bool stopped = false;
};

World::World() { g_current = this; }

World::~World() {
  World* prev = g_current;
  g_current = this;
  // Destructions asked for since the last frame first: tearing down frees every object marked
  // destroyed, and one still waiting in the roots would be freed under the loop below.
  FlushDestroyed();
  // Tear down like a scene switch that keeps nothing.
  for (auto& slot : routines_) slot->routine.Reset();
  routines_.clear();
  while (!roots_.empty()) DestroyImmediate(roots_.back());
  objects_.clear();
  // Subsystems go last because DestroyTree calls OnObjectDestroyed on them for the objects torn
  // down above.
  subsystems_.clear();
  g_current = (prev == this) ? nullptr : prev;
}

World& World::Current() {
  if (!g_current) {
    std::fprintf(stderr, "velgrim: no World exists\n");
    std::terminate();
  }
  return *g_current;
}
World* World::CurrentOrNull() { return g_current; }
void World::MakeCurrent() { g_current = this; }

// ---- objects --------------------------------------------------------------------

Object* World::CreateObject(std::string name, Object* parent) {
  auto obj = std::unique_ptr<Object>(new Object(this, std::move(name)));
  Object* raw = obj.get();
  raw->id_ = nextId_++;
  objects_.push_back(std::move(obj));
  raw->parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(raw);
  // A child made under an inactive parent starts inactive too.
  raw->activeInHierarchy_ = parent ? parent->activeInHierarchy_ : true;
  return raw;
}

Object* World::Instantiate(const std::string& templateName, Object* parent) {
  const Builder* b = Templates::Get(templateName);
  if (!b) {
    LogError("templates", "no template named '" + templateName + "'");
    return nullptr;
  }
  // The scope ends at return, after SetParent, so Awake and OnEnable see the final parent. Inside
  // an outer scope they wait for that one instead.
  BuildScope scope(*this);
  Object* root = (*b)(*this);
  if (root && parent) root->SetParent(parent, false);
  return root;
}

void World::Destroy(Object* obj, float delay) {
  if (!obj || obj->destroyed_) return;
  if (delay > 0) {
    // Not marked yet, so lookups still find the object. The due time is on the scaled clock: asked
    // at 10 s with a delay of 2, it falls at 12 s of game time, however long a pause lasts.
    delayedDestroy_.push_back({obj, time.time + delay});
    return;
  }
  obj->destroyed_ = true;
  pendingDestroy_.push_back(obj);
}

void World::Destroy(Component* c) {
  if (!c || c->destroyed_) return;
  pendingDestroyComponents_.push_back(c);
  // Marked at once so lookups no longer see it; callbacks run at the end of the frame.
  if (c->enabledCalled_) DisableComponent(c);
  // An enabled component has had its OnDisable by now, with destroyed_ still false; OnDestroy
  // follows in FlushDestroyed.
  c->destroyed_ = true;
}

void World::DontDestroyOnLoad(Object* obj) {
  if (!obj) return;
  Object* root = obj;
  while (root->parent_) root = root->parent_;
  // SwitchScene looks at roots only, so the flag goes on the root and the whole tree survives with
  // it.
  root->surviveSceneSwitch_ = true;
}

// A path such as "a/b" tries the live roots named a in turn and hands b to that object's own Find,
// whether or not the root is active. A plain name gives the first active object so named, in
// creation order, at any depth.
Object* World::Find(std::string_view path) const {
  if (path.empty()) return nullptr;
  size_t slash = path.find('/');
  if (slash != std::string_view::npos) {
    std::string_view first = path.substr(0, slash);
    for (Object* r : roots_)
      if (!r->destroyed_ && r->name == first)
        if (Object* f = r->Find(path.substr(slash + 1))) return f;
    return nullptr;
  }
  for (auto& o : objects_)
    if (!o->destroyed_ && o->activeInHierarchy_ && o->name == path) return o.get();
  return nullptr;
}

void World::AwakeComponent(Component* c) {
  if (c->awoken_ || c->destroyed_) return;
  c->awoken_ = true;
  c->Awake();
}

// enabledCalled_ pairs the callbacks: OnDisable runs only after an OnEnable, and neither runs
// twice in a row.
void World::EnableComponent(Component* c) {
  if (c->enabledCalled_ || c->destroyed_) return;
  c->enabledCalled_ = true;
  c->OnEnable();
  QueueStart(c);
}

void World::DisableComponent(Component* c) {
  if (!c->enabledCalled_) return;
  c->enabledCalled_ = false;
  c->OnDisable();
}

void World::QueueStart(Component* c) {
  if (c->started_ || c->startQueued_) return;
  c->startQueued_ = true;
  pendingStart_.push_back(c);
}

void World::RunPendingStarts() {
  // Two buffers swapped back and forth keep their capacity: pooled objects shown again
  // during play must not allocate here.
  while (!pendingStart_.empty()) {
    // Components queued by a Start land in the emptied pendingStart_, so the outer loop starts
    // them in this same call.
    startBatch_.swap(pendingStart_);
    for (Component* c : startBatch_) {
      // Cleared before the test, so a component skipped here as inactive can be queued again when
      // it is next enabled.
      c->startQueued_ = false;
      if (c->started_ || !c->isActiveAndEnabled()) continue;
      c->started_ = true;
      c->Start();
    }
    startBatch_.clear();
  }
}

void World::EndBuild() {
  // With two nested scopes, the inner end takes the depth from 2 to 1 and returns; the outer one
  // does the work.
  if (--buildDepth_ > 0) return;
  while (!pendingAwake_.empty()) {
    std::vector<Component*> batch;
    // Taken out whole, since an Awake may build more objects and add to pendingAwake_ while the
    // batch is walked.
    batch.swap(pendingAwake_);
    for (Component* c : batch) {
      if (c->destroyed_ || !c->object_->activeInHierarchy_) continue;
      AwakeComponent(c);
      // Tested again because Awake may have disabled the component or deactivated its object.
      if (c->enabled_ && c->object_->activeInHierarchy_) EnableComponent(c);
    }
  }
}

// ---- timed calls --------------------------------------------------------------

void World::AddTimedCall(Component* owner, float delay, float repeat, std::function<void()> fn) {
  // A negative delay counts as none. The sequence number orders calls due at the same moment and
  // tells RunTimedCalls which ones existed before its pass.
  timedCalls_.push_back({owner, time.time + std::max(0.0f, delay), repeat, nextTimedSeq_++, std::move(fn)});
}

void World::CancelTimedCalls(Component* owner) {
  // Only marks: RunTimedCalls holds indices into this vector while calls run, and erasing here
  // would shift them.
  for (auto& t : timedCalls_)
    if (t.owner == owner) t.cancelled = true;
}

bool World::HasTimedCalls(const Component* owner) const {
  for (auto& t : timedCalls_)
    if (t.owner == owner && !t.cancelled) return true;
  return false;
}

void World::RunTimedCalls() {
  if (timedCalls_.empty()) return;
  const uint64_t passSeq = nextTimedSeq_;  // calls added while running wait for the next frame
  static thread_local std::vector<std::pair<double, size_t>> due;
  // A call runs at most once per round, so a repeating one catches up over several: due at 1.0 s
  // with a repeat of 0.1 and the clock at 1.25, it runs for 1.0, 1.1 and 1.2 and is next due at
  // 1.3. The cap ends the loop for a repeat of 0, whose due time never moves on.
  for (int round = 0; round < 64; ++round) {
    due.clear();
    for (size_t i = 0; i < timedCalls_.size(); ++i) {
      const auto& t = timedCalls_[i];
      if (!t.cancelled && t.seq < passSeq && t.due <= time.time) due.emplace_back(t.due, i);
    }
    if (due.empty()) break;
    std::sort(due.begin(), due.end(), [&](auto& a, auto& b) {
      return a.first != b.first ? a.first < b.first : timedCalls_[a.second].seq < timedCalls_[b.second].seq;
    });
    for (auto& [when, idx] : due) {
      if (timedCalls_[idx].cancelled) continue;
      // Moved out: the call may add timed calls and grow the vector under us.
      std::function<void()> fn = std::move(timedCalls_[idx].fn);
      bool repeating = timedCalls_[idx].repeat >= 0;
      if (!repeating) timedCalls_[idx].cancelled = true;
      fn();
      // The call may have cancelled itself. The next due time counts from the last one, not from
      // now, so the rhythm does not drift with frame length.
      if (repeating && !timedCalls_[idx].cancelled) {
        timedCalls_[idx].fn = std::move(fn);
        timedCalls_[idx].due += timedCalls_[idx].repeat;
      }
    }
  }
  timedCalls_.erase(std::remove_if(timedCalls_.begin(), timedCalls_.end(), [](const TimedCall& t) { return t.cancelled; }),
                    timedCalls_.end());
}

// ---- routines ----------------------------------------------------------------------

void World::AddRoutine(Component* owner, Routine&& r) {
  if (!r.valid()) return;
  auto slot = std::make_unique<RoutineSlot>(RoutineSlot{owner, std::move(r)});
  RoutineSlot* raw = slot.get();
  routines_.push_back(std::move(slot));
  raw->routine.Tick();  // runs to its first wait now
}

void World::StopRoutines(Component* owner) {
  // Only marks, since the caller may be one of these routines and its frame must outlive the call.
  for (auto& s : routines_)
    if (s->owner == owner) s->stopped = true;
}

void World::StopRoutinesOf(Object* obj) {
  for (auto& s : routines_)
    if (!s->stopped && s->owner && s->owner->object_ == obj) s->stopped = true;
}

size_t World::routineCount() const {
  size_t n = 0;
  for (auto& s : routines_)
    if (!s->stopped && !s->routine.done()) ++n;
  return n;
}

void World::RunRoutines() {
  // The size is read each time, as a routine may add others. One added in this pass is reached
  // too, but Tick holds it back: it suspended in this frame, so it resumes in the next at the
  // earliest.
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineSlot* s = routines_[i].get();
    if (s->stopped || s->routine.done()) continue;
    s->routine.Tick();
  }
  // Frames are freed here, never from inside a running routine.
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](const std::unique_ptr<RoutineSlot>& s) { return s->stopped || s->routine.done(); }),
                  routines_.end());
}

// ---- destruction and scenes ------------------------------------------------------

void World::DestroyTree(Object* obj) {
  // Deactivate first (OnDisable for the whole tree), then OnDestroy.
  obj->destroyed_ = true;
  if (obj->activeInHierarchy_) {
    bool self = obj->activeSelf_;
    // Off only while the refresh runs, then restored, so OnDestroy reads the activeSelf_ the
    // object had before.
    obj->activeSelf_ = false;
    obj->RefreshActive(false);
    obj->activeSelf_ = self;
  }
  // Parents come before their children and later siblings before earlier ones: a root with
  // children A and B gives root, B, A.
  std::vector<Object*> stack{obj}, order;
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    order.push_back(o);
    for (Object* ch : o->children_) stack.push_back(ch);
  }
  // A delayed Destroy of anything in this tree must not fire on freed memory later.
  if (!delayedDestroy_.empty())
    delayedDestroy_.erase(std::remove_if(delayedDestroy_.begin(), delayedDestroy_.end(),
                                         [&](const DelayedDestroy& d) {
                                           return std::find(order.begin(), order.end(), d.obj) != order.end();
                                         }),
                          delayedDestroy_.end());
  for (Object* o : order) {
    o->destroyed_ = true;
    // destroyed_ may only mean that Destroy was asked for; tornDown_ is what lets ReleaseDestroyed
    // free the object.
    o->tornDown_ = true;
    for (auto& c : o->components_) {
      Component* comp = c.get();
      CancelTimedCalls(comp);
      StopRoutines(comp);
      // A component never awoken gets no OnDestroy, nor does one already marked by Destroy, whose
      // callback belongs to FlushDestroyed.
      if (comp->awoken_ && !comp->destroyed_) {
        comp->destroyed_ = true;
        comp->OnDestroy();
      }
      comp->destroyed_ = true;
    }
  }
  // Told after every OnDestroy of the tree, while the objects are still in memory.
  for (auto& s : subsystems_)
    for (Object* o : order) s->OnObjectDestroyed(*o);
  auto& list = obj->parent_ ? obj->parent_->children_ : roots_;
  list.erase(std::remove(list.begin(), list.end(), obj), list.end());
  obj->parent_ = nullptr;
}

void World::DestroyImmediate(Object* obj) {
  if (!obj) return;
  DestroyTree(obj);
  ReleaseDestroyed({});
}

void World::ReleaseDestroyed(const std::vector<Component*>& loneComponents) {
  // Routines of these components must not outlive them.
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](const std::unique_ptr<RoutineSlot>& s) { return s->stopped; }),
                  routines_.end());
  // Reads through the pointer, so these lists are purged before any component or object is freed
  // below.
  auto gone = [](Component* c) { return c->destroyed_; };
  for (std::vector<Component*>* list : {&components_, &pendingStart_, &pendingAwake_})
    list->erase(std::remove_if(list->begin(), list->end(), gone), list->end());
  // Components destroyed on their own leave their live object; the others go with theirs.
  for (Component* c : loneComponents) {
    Object* o = c->object_;
    if (o->tornDown_) continue;
    auto& list = o->components_;
    list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
  }
  // Objects only marked by Destroy() wait for the end of the frame: their parents still list
  // them.
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                [](const std::unique_ptr<Object>& o) { return o->tornDown_; }),
                 objects_.end());
}

void World::FlushDestroyed() {
  for (size_t i = 0; i < delayedDestroy_.size();) {
    if (delayedDestroy_[i].due <= time.time) {
      Destroy(delayedDestroy_[i].obj);
      // The last entry fills the gap and i stays put, so the moved entry is tested next.
      delayedDestroy_[i] = delayedDestroy_.back();
      delayedDestroy_.pop_back();
    } else {
      ++i;
    }
  }
  if (pendingDestroy_.empty() && pendingDestroyComponents_.empty()) return;
  std::vector<Object*> objs;
  // Swapped out first: a Destroy made by an OnDestroy below goes into the emptied list and waits
  // for the next flush.
  objs.swap(pendingDestroy_);
  std::vector<Component*> comps;
  comps.swap(pendingDestroyComponents_);
  for (Component* c : comps) {
    CancelTimedCalls(c);
    StopRoutines(c);
    if (c->awoken_) c->OnDestroy();
  }
  for (Object* o : objs) {
    // A child may already be gone with a destroyed parent.
    bool alive = std::any_of(objects_.begin(), objects_.end(), [o](auto& p) { return p.get() == o; });
    if (alive) DestroyTree(o);
  }
  ReleaseDestroyed(comps);
}

void World::LoadScene(const std::string& name) {
  // Replaces a request not yet carried out, so the last call before the switch decides the scene.
  pendingScene_ = std::make_shared<SceneLoad>();
  pendingScene_->name = name;
}

std::shared_ptr<SceneLoad> World::LoadSceneAsync(const std::string& name) {
  LoadScene(name);
  // Nothing loads in the background: progress rests at 0.9 until SwitchScene has built the scene.
  // A caller can clear allowSceneActivation to hold it there.
  pendingScene_->progress = 0.9f;
  return pendingScene_;
}

void World::SwitchScene() {
  auto load = pendingScene_;
  if (!load || !load->allowSceneActivation) return;
  // Cleared before the build, so a LoadScene made by the builder or an Awake is kept for a later
  // frame.
  pendingScene_.reset();
  const SceneBuilder* b = Scenes::Get(load->name);
  if (!b) {
    LogError("scenes", "no scene named '" + load->name + "'");
    // The current scene stays, but a caller polling the handle stops waiting.
    load->isDone = true;
    return;
  }
  // Listed first because DestroyImmediate takes each root out of roots_.
  std::vector<Object*> doomed;
  for (Object* r : roots_)
    if (!r->surviveSceneSwitch_) doomed.push_back(r);
  for (Object* r : doomed) DestroyImmediate(r);
  sceneName_ = load->name;
  {
    BuildScope scope(*this);
    (*b)(*this);
  }
  load->progress = 1;
  load->isDone = true;
}

// ---- the frame -----------------------------------------------------------------------

void World::FixedPhase(float dt) {
  time.inFixedStep = true;
  float saved = time.deltaTime;
  // FixedUpdate code reads the step length as deltaTime; the frame's own value comes back at the
  // end.
  time.deltaTime = dt;
  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy_) c->FixedUpdate();
  }
  for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i]->PhysicsStep(*this, dt);
  time.fixedTime += dt;
  ++time.fixedStepCount;
  time.deltaTime = saved;
  time.inFixedStep = false;
}

void World::Step(float unscaledDt) {
  MakeCurrent();
  ++time.frameCount;  // the frame being run; between frames, the last one run
  unscaledDt = std::max(0.0f, unscaledDt);
  time.unscaledDeltaTime = unscaledDt;
  time.unscaledTime += unscaledDt;
  // Capped before scaling: a stall of 0.5 s adds 0.5 to unscaledTime but, with the default cap and
  // a timeScale of 1, only about 0.333 to the game clock.
  float scaled = std::min(unscaledDt, time.maximumDeltaTime) * std::max(0.0f, time.timeScale);
  time.deltaTime = scaled;
  time.time += scaled;

  // By index: a subsystem added by what a subsystem runs (a click that builds a tree needing
  // physics) joins the end of the list without moving the one being run out from under it.
  for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i]->BeginFrame(*this);
  RunPendingStarts();

  // Time is saved up and spent in whole steps. With the default step of 0.02, a frame of 0.016 s
  // runs none; a second one reaches 0.032, runs one and keeps 0.012.
  physicsAccumulator_ += scaled;
  // Lets a step run when rounding leaves the sum a hair short of it.
  const double eps = 1e-7;
  int steps = 0;
  const int maxSteps = static_cast<int>(time.maximumDeltaTime / time.fixedDeltaTime) + 1;
  while (physicsAccumulator_ + eps >= time.fixedDeltaTime && steps < maxSteps) {
    FixedPhase(time.fixedDeltaTime);
    physicsAccumulator_ -= time.fixedDeltaTime;
    ++steps;
    RunPendingStarts();
  }
  // Time still owed after the most steps allowed is dropped, so physics cannot fall ever further
  // behind. With the defaults and a timeScale of 4, a capped frame adds about 1.333 s, 17 steps
  // use 0.34 and the rest is forgotten.
  if (steps == maxSteps && physicsAccumulator_ > time.fixedDeltaTime) physicsAccumulator_ = 0;

  RunTimedCalls();
  RunPendingStarts();

  size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy_) c->Update();
  }
  RunRoutines();
  // No starts run between Update and here, so a component first enabled in Update waits until the
  // next frame for its Start and LateUpdate.
  n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c->started_ && c->enabled_ && !c->destroyed_ && c->object_->activeInHierarchy_) c->LateUpdate();
  }
  for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i]->AfterUpdate(*this);
  for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i]->Render(*this);

  FlushDestroyed();
  if (pendingScene_ && pendingScene_->allowSceneActivation) SwitchScene();
  for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i]->EndFrame(*this);
}

}  // namespace vg
