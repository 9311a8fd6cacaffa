#pragma once
// What the track needs from parts of the game built elsewhere, as entry points their owners
// fill in (the pattern of the runner's and the interface's hooks).
//
//   Run flow (game/flow), at start-up:
//     TrackHooks().playSound = [](vg::AudioClip* c, bool coin) { Modules::PlayAudioClipFree(c, coin); };
//     TrackHooks().showMessageBonusRoad = [](int type) { Modules::ShowMessageBonusRoad(type); };
//
// An empty entry means that part is not in this scene: sounds then go through the interface
// helpers' one-shot player (without the coin pitch), or stay silent; the banner is not shown.
#include <functional>

namespace vg {
struct AudioClip;
}

namespace velgrim {

struct TrackHookSet {
  std::function<void(vg::AudioClip*, bool coin)> playSound;  // horn, pickup sounds
  std::function<void(int type)> showMessageBonusRoad;        // the bonus road turns forward
};

TrackHookSet& TrackHooks();

// Plays an effect sound through the hooks (see above). Null clips play nothing.
void PlayTrackSound(vg::AudioClip* clip, bool coin);

}  // namespace velgrim
