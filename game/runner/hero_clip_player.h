#pragma once
// Plays one clip at a time on a body, the way the hero and the chaser pick their clips:
// play this clip now at this speed, looping or once, and tell whether it still plays.
// Built on the engine's state-machine animator, one state per clip and play mode.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace vg {
class AnimationClip;
class Animator;
}  // namespace vg

namespace velgrim {

class HeroClipPlayer : public vg::Component {
 public:
  // Starts clip at speed; rewind false keeps the clip's time when it is already playing.
  void Play(const std::shared_ptr<vg::AnimationClip>& clip, float speed, bool loop, bool rewind);
  // A looping clip plays until another starts; a clip played once stops at its end.
  bool isPlaying() const;
  // Makes the states of a clip ahead of time, so the first play of it allocates nothing.
  void Prepare(const std::shared_ptr<vg::AnimationClip>& clip);
  const std::shared_ptr<vg::AnimationClip>& current() const { return current_; }
  bool currentLoops() const { return loop_; }
  float speed() const;

  void Awake() override;

 private:
  struct Entry {
    std::shared_ptr<vg::AnimationClip> clip;
    bool loop;
    std::string state;
  };
  void EnsureAnimator();
  const std::string& StateFor(const std::shared_ptr<vg::AnimationClip>& clip, bool loop);
  vg::Animator* animator_ = nullptr;
  std::vector<Entry> entries_;
  std::shared_ptr<vg::AnimationClip> current_;
  bool loop_ = false;
};

}  // namespace velgrim
