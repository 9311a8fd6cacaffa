#pragma once
// The game's sounds, synthesised once from their recipes (assets/sounds) on first use, or
// read back from the user's sound cache when a start before made them.
#include "engine/audio/synth.h"

namespace velgrim {

const vg::SoundBank& GameSounds();
// A clip by name, or null when no recipe has that name.
vg::AudioClip* GameClip(std::string_view name);

}  // namespace velgrim
