#pragma once
// The World runs one scene graph and its frame loop.
//
// One frame, in this order:
//   input (subsystems' BeginFrame) -> physics steps due (FixedUpdate, then each
//   subsystem's PhysicsStep, which simulates and delivers contacts) -> timed calls due ->
//   Update -> routines resumed -> LateUpdate -> subsystems' AfterUpdate (animation,
//   particles, audio) -> subsystems' Render -> deferred destruction and scene switch.
// Components added during a frame get Start() before the next per-frame call.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/object.h"

namespace vg {

struct TimeInfo {
  float deltaTime = 0;           // scaled frame time
  float unscaledDeltaTime = 0;
  float fixedDeltaTime = 0.02f;  // one physics step of game time
  float timeScale = 1;           // 0 pauses the game clock
  float maximumDeltaTime = 1.0f / 3.0f;
  double time = 0;               // scaled time since start
  double unscaledTime = 0;
  double fixedTime = 0;
  int64_t frameCount = 0;        // number of the frame running (first is 1)
  int64_t fixedStepCount = 0;
  bool inFixedStep = false;
};

// A piece of the platform that takes part in the frame (input, physics, audio, renderer).
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void BeginFrame(World&) {}
  virtual void PhysicsStep(World&, float /*dt*/) {}
  virtual void AfterUpdate(World&) {}
  virtual void Render(World&) {}
  virtual void EndFrame(World&) {}
  // Called right before objects are destroyed for good (components already got OnDestroy).
  virtual void OnObjectDestroyed(Object&) {}
};

using Builder = std::function<Object*(World&)>;
using SceneBuilder = std::function<void(World&)>;

// Named builders of object trees; instantiating one makes a fresh copy.
class Templates {
 public:
  static void Register(const std::string& name, Builder builder);
  static bool Has(const std::string& name);
  static void Clear();
  static const Builder* Get(const std::string& name);
};

class Scenes {
 public:
  static void Register(const std::string& name, SceneBuilder builder);
  static bool Has(const std::string& name);
  static const SceneBuilder* Get(const std::string& name);
};

// Handle of an asynchronous scene switch.
struct SceneLoad {
  std::string name;
  bool isDone = false;
  bool allowSceneActivation = true;
  float progress = 0;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world whose frame is running (or the last one made). Components reach it
  // through world(); code without a component (static helpers) uses this.
  static World& Current();
  static World* CurrentOrNull();
  void MakeCurrent();

  TimeInfo time;

  // The scene's events (engine/core/events.h). Subscriptions belong to components and end
  // with them, so a scene's listeners go with the scene.
  EventHub& events() { return events_; }

  // Objects.
  Object* CreateObject(std::string name, Object* parent = nullptr);
  Object* Instantiate(const std::string& templateName, Object* parent = nullptr);
  // Destruction happens at the end of the frame; until then the object still runs,
  // but destroyed() is true and lookups skip it.
  void Destroy(Object* obj, float delay = 0);
  void Destroy(Component* c);
  void DestroyImmediate(Object* obj);
  void DontDestroyOnLoad(Object* obj);
  Object* Find(std::string_view pathOrName) const;  // root path "a/b", or any object's name
  const std::vector<Object*>& roots() const { return roots_; }
  size_t objectCount() const { return objects_.size(); }

  // Builds made inside a scope awake their components when the outermost scope ends,
  // so a builder can set tuning fields before Awake/OnEnable run.
  class BuildScope {
   public:
    explicit BuildScope(World& w) : w_(w) { ++w_.buildDepth_; }
    ~BuildScope() { w_.EndBuild(); }
   private:
    World& w_;
  };

  // Scenes.
  void LoadScene(const std::string& name);
  std::shared_ptr<SceneLoad> LoadSceneAsync(const std::string& name);
  const std::string& sceneName() const { return sceneName_; }

  // Subsystems (owned). Added in the order they run.
  template <class T, class... Args>
  T* AddSubsystem(Args&&... args) {
    auto s = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = s.get();
    subsystemIndex_[typeid(T)] = raw;
    subsystems_.push_back(std::move(s));
    return raw;
  }
  template <class T>
  T* GetSubsystem() const {
    auto it = subsystemIndex_.find(typeid(T));
    if (it != subsystemIndex_.end()) return static_cast<T*>(it->second);
    for (auto& s : subsystems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // Runs one frame of dt seconds of real time.
  void Step(float unscaledDt);
  // Quit request (from device services or a dialog); the main loop checks it.
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // Internals used by Component, Object and routines.
  struct TimedCall {
    Component* owner;
    double due;
    float repeat;  // < 0: once
    uint64_t seq;
    std::function<void()> fn;
    bool cancelled = false;
  };
  void AddTimedCall(Component* owner, float delay, float repeat, std::function<void()> fn);
  void CancelTimedCalls(Component* owner);
  bool HasTimedCalls(const Component* owner) const;
  void AddRoutine(Component* owner, Routine&& r);
  void StopRoutines(Component* owner);
  void StopRoutinesOf(Object* obj);
  size_t routineCount() const;

 private:
  friend class Object;
  friend class Component;
  void Register(Object* obj);
  void AwakeComponent(Component* c);
  void EnableComponent(Component* c);
  void DisableComponent(Component* c);
  void QueueStart(Component* c);
  void RunPendingStarts();
  void EndBuild();
  void RunTimedCalls();
  void RunRoutines();
  void FlushDestroyed();
  void DestroyTree(Object* obj);
  // Forgets everything destroyed (routines, component lists, objects) and frees it, with the
  // components destroyed on their own (loneComponents) taken off their objects.
  void ReleaseDestroyed(const std::vector<Component*>& loneComponents);
  void SwitchScene();
  void FixedPhase(float dt);

  EventHub events_;
  std::vector<std::unique_ptr<Object>> objects_;  // owner of every object
  std::vector<Object*> roots_;
  std::vector<Component*> components_;            // every live component, in creation order
  std::vector<Component*> pendingStart_;
  std::vector<Component*> startBatch_;
  std::vector<Component*> pendingAwake_;          // deferred by a BuildScope
  std::vector<Object*> pendingDestroy_;
  std::vector<Component*> pendingDestroyComponents_;
  struct DelayedDestroy { Object* obj; double due; };
  std::vector<DelayedDestroy> delayedDestroy_;
  std::vector<TimedCall> timedCalls_;
  struct RoutineSlot;
  std::vector<std::unique_ptr<RoutineSlot>> routines_;
  std::vector<std::unique_ptr<Subsystem>> subsystems_;
  std::map<std::type_index, Subsystem*> subsystemIndex_;
  std::shared_ptr<SceneLoad> pendingScene_;
  std::string sceneName_;
  double physicsAccumulator_ = 0;
  uint64_t nextId_ = 1;
  uint64_t nextTimedSeq_ = 1;
  int buildDepth_ = 0;
  bool quitRequested_ = false;
  bool inUpdateLoop_ = false;
};

// Short forms for game code.
inline TimeInfo& Time() { return World::Current().time; }

template <class E, class F>
void Component::Listen(F&& handler) {
  subscriptions_.push_back(world().events().Subscribe<E>(this, std::function<void(const E&)>(std::forward<F>(handler))));
}

}  // namespace vg
