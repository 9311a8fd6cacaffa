#include "engine/anim/clip.h"

#include <algorithm>

#include "engine/core/object.h"

namespace vg {

float AnimCurve::Evaluate(float t) const {
  if (keys.empty()) return 0;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& b = *it;
  const Keyframe& a = *(it - 1);
  float span = b.time - a.time;
  float u = span > 0 ? (t - a.time) / span : 1.0f;
  switch (a.interp) {
    case Interp::Step: return a.value;
    case Interp::Smooth: u = u * u * (3.0f - 2.0f * u); break;
    case Interp::Linear: break;
  }
  return a.value + (b.value - a.value) * u;
}

AnimationClip& AnimationClip::Key(std::string_view path, AnimProperty property, float time, float value,
                                  Interp interp) {
  // Curves stay grouped by path: a new curve goes right after the last one of its path.
  auto same = [&](const AnimCurve& c) { return c.path == path && c.property == property; };
  auto it = std::find_if(curves_.begin(), curves_.end(), same);
  if (it == curves_.end()) {
    auto last = std::find_if(curves_.rbegin(), curves_.rend(), [&](const AnimCurve& c) { return c.path == path; });
    auto pos = last == curves_.rend() ? curves_.end() : last.base();
    AnimCurve c;
    c.path = std::string(path);
    c.property = property;
    it = curves_.insert(pos, std::move(c));
  }
  auto& keys = it->keys;
  auto k = std::lower_bound(keys.begin(), keys.end(), time, [](const Keyframe& kf, float v) { return kf.time < v; });
  if (k != keys.end() && k->time == time) *k = {time, value, interp};
  else keys.insert(k, {time, value, interp});
  return *this;
}

AnimationClip& AnimationClip::Position(std::string_view path, float time, Vec3 p, Interp interp) {
  Key(path, AnimProperty::PositionX, time, p.x, interp);
  Key(path, AnimProperty::PositionY, time, p.y, interp);
  return Key(path, AnimProperty::PositionZ, time, p.z, interp);
}

AnimationClip& AnimationClip::Scale(std::string_view path, float time, Vec3 s, Interp interp) {
  Key(path, AnimProperty::ScaleX, time, s.x, interp);
  Key(path, AnimProperty::ScaleY, time, s.y, interp);
  return Key(path, AnimProperty::ScaleZ, time, s.z, interp);
}

AnimationClip& AnimationClip::Rotation(std::string_view path, float time, Vec3 e, Interp interp) {
  Key(path, AnimProperty::RotationX, time, e.x, interp);
  Key(path, AnimProperty::RotationY, time, e.y, interp);
  return Key(path, AnimProperty::RotationZ, time, e.z, interp);
}

AnimationClip& AnimationClip::Alpha(std::string_view path, float time, float a, Interp interp) {
  return Key(path, AnimProperty::GroupAlpha, time, a, interp);
}

AnimationClip& AnimationClip::Tint(std::string_view path, float time, Color c, Interp interp) {
  Key(path, AnimProperty::ColorR, time, c.r, interp);
  Key(path, AnimProperty::ColorG, time, c.g, interp);
  Key(path, AnimProperty::ColorB, time, c.b, interp);
  return Key(path, AnimProperty::ColorA, time, c.a, interp);
}

AnimationClip& AnimationClip::Fill(std::string_view path, float time, float amount, Interp interp) {
  return Key(path, AnimProperty::FillAmount, time, amount, interp);
}

AnimationClip& AnimationClip::Active(std::string_view path, float time, bool on) {
  return Key(path, AnimProperty::Active, time, on ? 1.0f : 0.0f, Interp::Step);
}

AnimationClip& AnimationClip::Event(float time, std::string eventName, std::function<void(Animator&)> call) {
  auto pos = std::upper_bound(events_.begin(), events_.end(), time,
                              [](float v, const AnimEvent& e) { return v < e.time; });
  events_.insert(pos, AnimEvent{time, std::move(eventName), std::move(call)});
  return *this;
}

float AnimationClip::length() const {
  if (lengthOverride >= 0) return lengthOverride;
  float len = 0;
  for (const auto& c : curves_)
    if (!c.keys.empty()) len = std::max(len, c.keys.back().time);
  if (!events_.empty()) len = std::max(len, events_.back().time);
  return len;
}

void AnimationClip::Sample(Object& root, float t) const {
  size_t i = 0;
  while (i < curves_.size()) {
    const std::string& path = curves_[i].path;
    size_t end = i;
    while (end < curves_.size() && curves_[end].path == path) ++end;
    Object* target = path.empty() ? &root : root.Find(path);
    if (!target) {
      i = end;
      continue;
    }
    Transform& tr = target->transform;
    bool rotated = false, activeCurve = false, active = true;
    Vec3 euler;
    for (size_t k = i; k < end; ++k) {
      const AnimCurve& c = curves_[k];
      float v = c.Evaluate(t);
      switch (c.property) {
        case AnimProperty::PositionX: tr.localPosition.x = v; break;
        case AnimProperty::PositionY: tr.localPosition.y = v; break;
        case AnimProperty::PositionZ: tr.localPosition.z = v; break;
        case AnimProperty::ScaleX: tr.localScale.x = v; break;
        case AnimProperty::ScaleY: tr.localScale.y = v; break;
        case AnimProperty::ScaleZ: tr.localScale.z = v; break;
        case AnimProperty::RotationX:
        case AnimProperty::RotationY:
        case AnimProperty::RotationZ:
          // Channels not animated keep their current angle; read once so they don't drift.
          if (!rotated) euler = tr.localEulerAngles();
          rotated = true;
          (c.property == AnimProperty::RotationX ? euler.x : c.property == AnimProperty::RotationY ? euler.y : euler.z) = v;
          break;
        case AnimProperty::Active:
          activeCurve = true;
          active = v >= 0.5f;
          break;
        default:
          for (const auto& comp : target->components()) {
            if (comp->destroyed()) continue;
            if (auto* a = dynamic_cast<AnimatedProperties*>(comp.get()); a && a->ApplyAnimated(c.property, v)) break;
          }
          break;
      }
    }
    if (rotated) tr.SetLocalEulerAngles(euler);
    // Last, since hiding the root also stops the animator that is sampling.
    if (activeCurve && target->activeSelf() != active) target->SetActive(active);
    i = end;
  }
}

}  // namespace vg
