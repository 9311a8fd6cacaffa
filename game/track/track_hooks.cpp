/*
 * Keeps one shared hook set and routes sounds through it.
 */
#include "game/track/track_hooks.h"

#include "game/ui/helpers/hooks.h"

namespace velgrim {

TrackHookSet& TrackHooks() {
  // Built on the first call, so it is ready whenever start-up code fills it.
  static TrackHookSet hooks;
  return hooks;
}

void PlayTrackSound(vg::AudioClip* clip, bool coin) {
  if (!clip) return;
  if (TrackHooks().playSound) TrackHooks().playSound(clip, coin);
  else if (UiHooks().playSound) UiHooks().playSound(clip);
}

}  // namespace velgrim
