#include "game/state/loading/game_sounds.h"

#include "engine/core/log.h"

namespace velgrim {

const vg::SoundBank& GameSounds() {
  static const vg::SoundBank bank = [] {
    vg::SoundBank b;
    std::string error;
    if (!vg::LoadSoundBank(vg::DefaultSoundDirectory(), b, error, 48000, vg::DefaultSoundCacheDirectory()))
      vg::LogError("sounds", error);
    return b;
  }();
  return bank;
}

vg::AudioClip* GameClip(std::string_view name) {
  // The record keeps plain pointers; the bank owns the clips for the whole process.
  return const_cast<vg::AudioClip*>(GameSounds().Get(name).get());
}

}  // namespace velgrim
