#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

namespace vg {

namespace {
bool IsAnyState(const std::string& from) { return from.empty() || from == "*"; }
const std::string kNoState;
}  // namespace

// ---- transitions ------------------------------------------------------------------

AnimTransition& AnimTransition::OnTrigger(std::string name) {
  conditions.push_back({AnimCondition::Kind::Trigger, std::move(name), true, 0});
  return *this;
}
AnimTransition& AnimTransition::WhenBool(std::string name, bool value) {
  conditions.push_back({AnimCondition::Kind::BoolIs, std::move(name), value, 0});
  return *this;
}
AnimTransition& AnimTransition::WhenFloatAbove(std::string name, float threshold) {
  conditions.push_back({AnimCondition::Kind::FloatAbove, std::move(name), true, threshold});
  return *this;
}
AnimTransition& AnimTransition::WhenFloatBelow(std::string name, float threshold) {
  conditions.push_back({AnimCondition::Kind::FloatBelow, std::move(name), true, threshold});
  return *this;
}

// ---- set-up and parameters -----------------------------------------------------------

AnimState& Animator::AddState(std::string name, ClipPtr clip, bool loop, float stateSpeed) {
  states_.push_back(AnimState{std::move(name), std::move(clip), loop, stateSpeed});
  return states_.back();
}

void Animator::SetDefaultState(std::string_view name) {
  int i = StateIndex(name);
  if (i >= 0) default_ = i;
}

AnimTransition& Animator::AddTransition(std::string from, std::string to) {
  AnimTransition t;
  t.from = std::move(from);
  t.to = std::move(to);
  transitions_.push_back(std::move(t));
  return transitions_.back();
}

Animator::Param* Animator::FindParam(std::string_view name) {
  for (auto& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}
const Animator::Param* Animator::FindParam(std::string_view name) const {
  for (auto& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}
Animator::Param& Animator::GetOrAddParam(std::string_view name) {
  if (Param* p = FindParam(name)) return *p;
  params_.push_back(Param{std::string(name)});
  return params_.back();
}

void Animator::SetTrigger(std::string_view name) {
  Param& p = GetOrAddParam(name);
  p.trigger = true;
  p.value = 1;
  p.setFrame = world().time.frameCount;
}
void Animator::ResetTrigger(std::string_view name) {
  if (Param* p = FindParam(name)) p->value = 0;
}
bool Animator::IsTriggerSet(std::string_view name) const {
  const Param* p = FindParam(name);
  return p && p->trigger && p->value != 0;
}
void Animator::SetBool(std::string_view name, bool value) { GetOrAddParam(name).value = value ? 1.0f : 0.0f; }
bool Animator::GetBool(std::string_view name) const {
  const Param* p = FindParam(name);
  return p && p->value != 0;
}
void Animator::SetFloat(std::string_view name, float value) { GetOrAddParam(name).value = value; }
float Animator::GetFloat(std::string_view name) const {
  const Param* p = FindParam(name);
  return p ? p->value : 0.0f;
}

void Animator::AddEventListener(std::string eventName, std::function<void()> fn) {
  Listener l{std::move(eventName), std::move(fn)};
  if (dispatching_) pendingListeners_.push_back(std::move(l));
  else listeners_.push_back(std::move(l));
}

int Animator::StateIndex(std::string_view name) const {
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == name) return static_cast<int>(i);
  return -1;
}

const std::string& Animator::currentState() const { return current_ >= 0 ? states_[current_].name : kNoState; }

float Animator::ClipLength() const {
  if (current_ < 0 || !states_[current_].clip) return 0;
  return states_[current_].clip->length();
}

float Animator::normalizedTime() const {
  float len = ClipLength();
  return len > 0 ? time_ / len : 1.0f;
}

bool Animator::stateEnded() const { return current_ >= 0 && time_ >= ClipLength(); }

// ---- lifecycle -------------------------------------------------------------------------

void Animator::Awake() {
  AnimationSystem::Install(world());
  // The triggers the transitions wait for exist from the start: setting one during play
  // then finds it rather than adding it.
  for (const AnimTransition& t : transitions_)
    for (const AnimCondition& c : t.conditions)
      if (c.kind == AnimCondition::Kind::Trigger) GetOrAddParam(c.param).trigger = true;
}

void Animator::OnEnable() {
  AnimationSystem::Install(world()).Add(this);
  // Triggers left from before the object was hidden are stale; ones fired in this very frame
  // (just before showing it) are meant for the showing.
  const int64_t frame = world().time.frameCount;
  for (auto& p : params_)
    if (p.trigger && p.setFrame < frame) p.value = 0;
  if (resetOnEnable && current_ >= 0) Enter(default_, 0);
}

void Animator::OnDisable() {
  if (auto* sys = world().GetSubsystem<AnimationSystem>()) sys->Remove(this);
  for (auto& p : params_)
    if (p.trigger) p.value = 0;
}

// ---- playback ----------------------------------------------------------------------------

bool Animator::Play(std::string_view state, float normalizedStart) {
  int i = StateIndex(state);
  if (i < 0) return false;
  current_ = i;
  Enter(i, std::max(0.0f, normalizedStart) * ClipLength());
  SampleCurrent();
  return true;
}

void Animator::Enter(int state, float startTime) {
  current_ = state;
  time_ = startTime;
  firedUpTo_ = startTime > 0 ? startTime : -1.0f;  // events at the very start still fire
  ++entrySerial_;
}

bool Animator::ConditionsHold(const AnimTransition& t, bool clipEnded) const {
  if (t.atEnd && !clipEnded) return false;
  for (const auto& c : t.conditions) {
    const Param* p = FindParam(c.param);
    float v = p ? p->value : 0.0f;
    switch (c.kind) {
      case AnimCondition::Kind::Trigger: if (!(p && p->trigger && v != 0)) return false; break;
      case AnimCondition::Kind::BoolIs: if ((v != 0) != c.boolValue) return false; break;
      case AnimCondition::Kind::FloatAbove: if (!(v > c.threshold)) return false; break;
      case AnimCondition::Kind::FloatBelow: if (!(v < c.threshold)) return false; break;
    }
  }
  return true;
}

bool Animator::TryTransitions() {
  const bool ended = stateEnded();
  const std::string& cur = currentState();
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& t : transitions_) {
      bool any = IsAnyState(t.from);
      if (pass == 0 ? !any : (any || t.from != cur)) continue;
      if (any && !t.toSelf && t.to == cur) continue;
      if (!ConditionsHold(t, ended)) continue;
      int to = StateIndex(t.to);
      if (to < 0) continue;
      for (const auto& c : t.conditions)
        if (c.kind == AnimCondition::Kind::Trigger)
          if (Param* p = FindParam(c.param)) p->value = 0;
      Enter(to, 0);
      return true;
    }
  }
  return false;
}

void Animator::FireEvents(float to) {
  if (current_ < 0) return;
  ClipPtr clip = states_[current_].clip;  // kept alive even if a listener replaces the state
  const float from = firedUpTo_;
  firedUpTo_ = std::max(firedUpTo_, to);
  if (!clip || clip->events().empty() || to <= from) return;
  const bool loop = states_[current_].loop;
  const float len = clip->length();
  const uint32_t serial = entrySerial_;

  auto fire = [&](const AnimEvent& e) {
    if (e.call) e.call(*this);
    if (serial != entrySerial_ || !isActiveAndEnabled()) return false;
    dispatching_ = true;
    for (size_t i = 0; i < listeners_.size(); ++i)
      if (listeners_[i].name == e.name) listeners_[i].fn();
    dispatching_ = false;
    if (!pendingListeners_.empty()) {
      for (auto& l : pendingListeners_) listeners_.push_back(std::move(l));
      pendingListeners_.clear();
    }
    return serial == entrySerial_ && isActiveAndEnabled();
  };

  if (!loop || len <= 0) {
    for (const auto& e : clip->events())
      if (e.time > from && e.time <= to && !fire(e)) return;
    return;
  }
  // Looping: the k-th cycle's events are at e.time + k * len. A long frame replays at most
  // a few cycles rather than all of them.
  double k0 = std::floor(std::max(0.0f, from) / len), k1 = std::floor(to / len);
  k0 = std::max(k0, k1 - 3);
  for (double k = k0; k <= k1; k += 1) {
    for (const auto& e : clip->events()) {
      double at = e.time + k * len;
      if (at > from && at <= to && !fire(e)) return;
    }
  }
}

void Animator::SampleCurrent() {
  if (current_ < 0) return;
  const AnimState& s = states_[current_];
  if (!s.clip) return;
  float len = s.clip->length();
  float t = time_;
  if (s.loop && len > 0) t = std::fmod(time_, len);
  else t = std::min(time_, len);
  s.clip->Sample(object(), t);
}

void Animator::Tick(float dt) {
  if (states_.empty()) return;
  if (current_ < 0) Enter(default_, 0);
  TryTransitions();
  const AnimState& s = states_[current_];
  time_ += std::max(0.0f, dt) * speed * s.speed;
  const uint32_t serial = entrySerial_;
  FireEvents(time_);
  if (serial != entrySerial_ || !isActiveAndEnabled()) return;  // an event moved or hid us
  SampleCurrent();
  // A clip that just ended may lead on at once; the next state shows its first pose now.
  for (int chain = 0; chain < 4 && isActiveAndEnabled() && TryTransitions(); ++chain) {
    const uint32_t entered = entrySerial_;
    FireEvents(0);
    if (entered != entrySerial_ || !isActiveAndEnabled()) return;
    SampleCurrent();
  }
}

// ---- the subsystem -------------------------------------------------------------------------

AnimationSystem& AnimationSystem::Install(World& world) {
  if (auto* s = world.GetSubsystem<AnimationSystem>()) return *s;
  return *world.AddSubsystem<AnimationSystem>();
}

void AnimationSystem::Add(Animator* a) {
  if (std::find(animators_.begin(), animators_.end(), a) == animators_.end()) animators_.push_back(a);
}

void AnimationSystem::Remove(Animator* a) {
  auto it = std::find(animators_.begin(), animators_.end(), a);
  if (it == animators_.end()) return;
  if (iterating_) {
    *it = nullptr;
    holes_ = true;
  } else {
    animators_.erase(it);
  }
}

size_t AnimationSystem::animatorCount() const {
  return static_cast<size_t>(std::count_if(animators_.begin(), animators_.end(), [](Animator* a) { return a; }));
}

void AnimationSystem::AfterUpdate(World& world) {
  const float dt = world.time.deltaTime;
  const float unscaled = std::min(world.time.unscaledDeltaTime, world.time.maximumDeltaTime);
  iterating_ = true;
  for (size_t i = 0; i < animators_.size(); ++i) {  // animators may be added meanwhile
    Animator* a = animators_[i];
    if (a && a->isActiveAndEnabled()) a->Tick(a->useUnscaledTime ? unscaled : dt);
  }
  iterating_ = false;
  if (holes_) {
    animators_.erase(std::remove(animators_.begin(), animators_.end(), nullptr), animators_.end());
    holes_ = false;
  }
}

}  // namespace vg
