#pragma once
// The game's sounds, synthesised once from their recipes (sounds/ of the asset folder) on
// first use, or read back from the user's sound cache when a start before made them. A recipe
// that is missing or cannot be made leaves its sound silent, with one line naming the file:
// sounds are never a reason to stop the game.
#include <span>

#include "engine/audio/synth.h"

namespace velgrim {

const vg::SoundBank& GameSounds();
// A clip by name, or null when no recipe has that name.
vg::AudioClip* GameClip(std::string_view name);
// The clips the loading scene hands to the record, by the record's names.
std::span<const char* const> RecordClipNames();

}  // namespace velgrim
