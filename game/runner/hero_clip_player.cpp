/*
 * Turns play requests into animator states: Play makes sure there is an animator, StateFor finds
 * or registers the state for the clip and loop mode, and the animator then enters it. The current
 * clip and its mode are kept for isPlaying.
 */
#include "game/runner/hero_clip_player.h"

#include "engine/anim/animator.h"
#include "engine/anim/clip.h"

namespace velgrim {

void HeroClipPlayer::Awake() { EnsureAnimator(); }

void HeroClipPlayer::EnsureAnimator() {
  if (animator_) return;
  // Also called before Awake when a builder plays a clip on a body it is still building.
  animator_ = gameObject()->GetComponent<vg::Animator>();
  if (!animator_) animator_ = gameObject()->AddComponent<vg::Animator>();
  animator_->resetOnEnable = false;
}

// The reference points into entries_ and holds only until a new entry is added, as the vector may
// move its strings.
const std::string& HeroClipPlayer::StateFor(const std::shared_ptr<vg::AnimationClip>& clip, bool loop) {
  for (const Entry& e : entries_)
    if (e.clip == clip && e.loop == loop) return e.state;
  // The entry count keeps state names apart when two clips share a name, as in run#loop0 and
  // run#loop1.
  entries_.push_back({clip, loop, clip->name + (loop ? "#loop" : "#once") + std::to_string(entries_.size())});
  animator_->AddState(entries_.back().state, clip, loop);
  return entries_.back().state;
}

void HeroClipPlayer::Play(const std::shared_ptr<vg::AnimationClip>& clip, float speed, bool loop, bool rewind) {
  if (!clip) return;
  EnsureAnimator();
  const std::string& state = StateFor(clip, loop);
  animator_->speed = speed;
  const bool same = animator_->IsInState(state);
  current_ = clip;
  loop_ = loop;
  if (rewind || !same) animator_->Play(state, 0);
}

void HeroClipPlayer::Prepare(const std::shared_ptr<vg::AnimationClip>& clip) {
  if (!clip) return;
  EnsureAnimator();
  StateFor(clip, true);
  StateFor(clip, false);
}

bool HeroClipPlayer::isPlaying() const {
  if (!animator_ || !current_) return false;
  return loop_ || !animator_->stateEnded();
}

float HeroClipPlayer::speed() const { return animator_ ? animator_->speed : 0; }

}  // namespace velgrim
