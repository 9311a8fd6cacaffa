#pragma once
// Keyframed animation clips: scalar curves on properties of an object tree, addressed by
// paths relative to the animated root ("" is the root itself, "Panel/Icon" a descendant),
// plus events at times. Clips are plain data, shared between any number of animators.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace vg {

class Object;
class Animator;

// How a key moves on to the next one.
enum class Interp : uint8_t {
  Linear,
  Smooth,  // ease in and out: flat at both keys, so a chain of keys never overshoots them
  Step,    // holds the value until the next key
};

enum class AnimProperty : uint8_t {
  PositionX, PositionY, PositionZ,   // transform.localPosition (interface objects: the anchored position)
  RotationX, RotationY, RotationZ,   // local Euler angles in degrees
  ScaleX, ScaleY, ScaleZ,            // transform.localScale
  GroupAlpha,                        // a canvas group's alpha (fades a whole dialog)
  ColorR, ColorG, ColorB, ColorA,    // an interface graphic's colour
  FillAmount,                        // an image's fill amount
  Active,                            // the object's active flag: on while the value is >= 0.5
};

// Components that expose animatable properties beyond the transform and the active flag.
class AnimatedProperties {
 public:
  virtual ~AnimatedProperties() = default;
  // Returns false when this component has no such property.
  virtual bool ApplyAnimated(AnimProperty property, float value) = 0;
};

struct Keyframe {
  float time = 0;
  float value = 0;
  Interp interp = Interp::Linear;
};

struct AnimCurve {
  std::string path;
  AnimProperty property = AnimProperty::PositionX;
  std::vector<Keyframe> keys;  // sorted by time
  float Evaluate(float t) const;
};

struct AnimEvent {
  float time = 0;
  std::string name;                      // also dispatched to the animator's listeners
  std::function<void(Animator&)> call;   // optional
};

class AnimationClip {
 public:
  explicit AnimationClip(std::string clipName = {}) : name(std::move(clipName)) {}

  std::string name;
  // Length in seconds; negative means "the last key or event".
  float lengthOverride = -1;

  // Adds a key (replacing one at the same time) to the curve for (path, property).
  AnimationClip& Key(std::string_view path, AnimProperty property, float time, float value,
                     Interp interp = Interp::Linear);
  AnimationClip& Position(std::string_view path, float time, Vec3 p, Interp interp = Interp::Linear);
  AnimationClip& Scale(std::string_view path, float time, Vec3 s, Interp interp = Interp::Linear);
  AnimationClip& Rotation(std::string_view path, float time, Vec3 eulerDeg, Interp interp = Interp::Linear);
  AnimationClip& Alpha(std::string_view path, float time, float groupAlpha, Interp interp = Interp::Linear);
  AnimationClip& Tint(std::string_view path, float time, Color c, Interp interp = Interp::Linear);
  AnimationClip& Fill(std::string_view path, float time, float amount, Interp interp = Interp::Linear);
  AnimationClip& Active(std::string_view path, float time, bool on);
  AnimationClip& Event(float time, std::string eventName, std::function<void(Animator&)> call = {});

  float length() const;
  const std::vector<AnimCurve>& curves() const { return curves_; }
  const std::vector<AnimEvent>& events() const { return events_; }  // sorted by time

  // Applies every curve at time t to the tree under root. Missing targets are skipped.
  void Sample(Object& root, float t) const;

 private:
  std::vector<AnimCurve> curves_;  // kept grouped by path, so one lookup serves a path
  std::vector<AnimEvent> events_;
};

using ClipPtr = std::shared_ptr<AnimationClip>;
inline ClipPtr MakeClip(std::string name = {}) { return std::make_shared<AnimationClip>(std::move(name)); }

}  // namespace vg
