#pragma once
// State-machine animator: named states each playing a clip on the animator's object tree,
// transitions on triggers, bools, floats or the end of a clip, and clip events.
//
//   auto* a = obj->AddComponent<Animator>();
//   a->AddState("Idle", idleClip, /*loop=*/true);
//   a->AddState("Jump", jumpClip);
//   a->AddTransition("*", "Jump").OnTrigger("Jump");   // "*": from any state
//   a->AddTransition("Jump", "Idle").AtEnd();
//   a->SetTrigger("Jump");
//
// Update: every enabled animator of a World is advanced by the AnimationSystem subsystem in
// the after-update phase (after LateUpdate, before rendering), on the game clock or, with
// useUnscaledTime, on real time (so dialogs animate while the game is paused).
// Within one tick: transitions whose conditions hold are taken first (a trigger set this
// frame acts this frame), then the state's time advances, events crossed fire, the clip is
// sampled, and transitions waiting for the clip's end are taken (the new state is sampled
// at its start in the same tick).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/clip.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace vg {

struct AnimState {
  std::string name;
  ClipPtr clip;      // may be null: a state that poses nothing
  bool loop = false;
  float speed = 1;
};

struct AnimCondition {
  enum class Kind : uint8_t { Trigger, BoolIs, FloatAbove, FloatBelow };
  Kind kind = Kind::Trigger;
  std::string param;
  bool boolValue = true;
  float threshold = 0;
};

struct AnimTransition {
  std::string from;  // "*" or empty: any state
  std::string to;
  std::vector<AnimCondition> conditions;  // all must hold
  bool atEnd = false;         // also wait for the current clip to end (one cycle when looping)
  bool toSelf = true;         // for any-state transitions: may restart the current state

  AnimTransition& OnTrigger(std::string name);
  AnimTransition& WhenBool(std::string name, bool value);
  AnimTransition& WhenFloatAbove(std::string name, float threshold);
  AnimTransition& WhenFloatBelow(std::string name, float threshold);
  AnimTransition& AtEnd() { atEnd = true; return *this; }
  AnimTransition& NotToSelf() { toSelf = false; return *this; }
};

class Animator : public Component {
 public:
  bool useUnscaledTime = false;
  float speed = 1;
  // Re-enabling the object (showing a dialog again) returns to the default state;
  // parameters and pending triggers are kept, triggers pending when it was hidden are not.
  bool resetOnEnable = true;

  AnimState& AddState(std::string name, ClipPtr clip, bool loop = false, float speed = 1);
  // The first state added is the default unless set here.
  void SetDefaultState(std::string_view name);
  AnimTransition& AddTransition(std::string from, std::string to);

  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;

  // Jumps to a state now (sampled at once); false when there is no such state.
  bool Play(std::string_view state, float normalizedTime = 0);
  const std::string& currentState() const;
  bool IsInState(std::string_view name) const { return current_ >= 0 && states_[current_].name == name; }
  float stateTime() const { return time_; }  // seconds into the current state (not wrapped)
  float normalizedTime() const;              // 0..1 of the clip, beyond 1 after loops
  bool stateEnded() const;                   // a non-looping clip has reached its end

  // Listeners of named clip events.
  void AddEventListener(std::string eventName, std::function<void()> fn);

  // Advances by dt seconds (called by the AnimationSystem; tests may call it directly).
  void Tick(float dt);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Param {
    std::string name;
    float value = 0;
    bool trigger = false;  // a set trigger has value 1
    int64_t setFrame = 0;
  };
  Param* FindParam(std::string_view name);
  const Param* FindParam(std::string_view name) const;
  Param& GetOrAddParam(std::string_view name);
  int StateIndex(std::string_view name) const;
  bool ConditionsHold(const AnimTransition& t, bool clipEnded) const;
  bool TryTransitions();
  void Enter(int state, float startTime);
  void FireEvents(float to);
  void SampleCurrent();
  float ClipLength() const;

  std::vector<AnimState> states_;
  std::vector<AnimTransition> transitions_;
  std::vector<Param> params_;
  struct Listener { std::string name; std::function<void()> fn; };
  std::vector<Listener> listeners_;
  std::vector<Listener> pendingListeners_;  // added by a listener while dispatching
  bool dispatching_ = false;
  int default_ = 0;
  int current_ = -1;
  float time_ = 0;
  float firedUpTo_ = -1;    // events up to this state time have fired
  uint32_t entrySerial_ = 0;  // bumped on every state entry, so events can tell they were overtaken
};

// The subsystem that ticks animators in the after-update phase. Installed by the program at
// start-up; the first animator of a world installs it when missing.
class AnimationSystem : public Subsystem {
 public:
  static AnimationSystem& Install(World& world);
  void AfterUpdate(World& world) override;
  void Add(Animator* a);
  void Remove(Animator* a);
  size_t animatorCount() const;

 private:
  std::vector<Animator*> animators_;
  bool iterating_ = false;
  bool holes_ = false;
};

}  // namespace vg
