#pragma once
// Sounds made at start-up from small recipes (assets/sounds/NAME.json; the file name names
// the clip). A recipe is data: layers of oscillators with pitch sweeps, envelopes and
// filters, an optional note sequencer for music loops, and an echo.
//
// Recipe (every field optional unless marked; times in seconds, frequencies in Hz):
//   peak        0.8     the finished clip is scaled so its loudest sample is this (0..1]
//   loop        false   made to loop: tails and echoes wrap to the start, length is exact
//   duration            total length; default: where the last layer or echo dies away
//   lowpass, highpass   one-pole filters on the whole mix
//   echo        {delay, feedback 0..0.95, mix}
//   layers      [Tone + start, duration (required), repeat]
//   music       {bpm, bars (required), beatsPerBar 4, stepsPerBeat 4, tracks: [Tone + pattern]}
//   comment     free text for the sound designer (tracks may have a "name")
// Tone:
//   wave (required) sine | square | saw | triangle | noise;  volume 1;  duty 0.5 (square)
//   freq        number, or a list of breakpoints spread evenly over the tone (a sweep)
//   curve       exp | linear   how a sweep moves between breakpoints
//   env         {attack 0.005, decay 0, sustain 1, release 0.02}
//   vibrato     {rate, depth in semitones}
//   arp         {notes: [semitones], step, loop false}   stepwise pitch pattern
//   lowpass, highpass   cutoff number or breakpoint list (filter sweeps), one-pole
//   bandpass, q 2       resonant band-pass centre (number or breakpoints) and sharpness
//   seed        noise and jitter seed
// Layer extras: start 0; repeat {count, interval, pitch 1 (factor per repeat),
//   volume 1 (factor per repeat), jitter 0 (random pitch spread, fraction)}.
// Track extras: pattern (string or list of strings): one token per step, "C5", "F#3",
//   "Bb4", chords "C4+E4+G4", "x" a hit at the track's freq, "." rest, "-" holds the note;
//   transpose (semitones); gate 0.9 (held fraction of the note); pitchDrop {amount, time}
//   (each note starts amount times higher and falls to its pitch: drums).
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace vg {

// Makes one clip. Returns nullptr and sets error ("layers[1].wave: ...") for a malformed
// recipe; never crashes on bad data.
AudioClipPtr SynthesizeClip(std::string_view recipeJson, std::string name, std::string& error,
                            int sampleRate = 48000);

struct SoundBank {
  std::map<std::string, AudioClipPtr, std::less<>> clips;
  double synthesisSeconds = 0;  // wall time the recipes took
  int fromCache = 0;            // clips read back from the cache instead of synthesised
  AudioClipPtr Get(std::string_view name) const;
};

// Synthesises every *.json in dir (several at once, one per core). A recipe that cannot be read
// or made is left out of the bank with one line naming the file and the entry in problems;
// false when there is any.
//
// With a cacheDir, each clip made is also written there (NAME-KEY.pcm) and read back on the
// next load instead of synthesised. The key covers the recipe's bytes, the sample rate and this
// build of the synthesiser, so a changed recipe or synthesiser makes the clip anew; a file that
// is short, damaged or does not match its key is never used, only replaced. A cache that
// cannot be written is skipped silently.
bool LoadSoundBank(const std::string& dir, SoundBank& bank, std::vector<std::string>& problems,
                   int sampleRate = 48000, const std::string& cacheDir = {});

// The recipes of the game: sounds/ of the asset folder (VELGRIM_ASSETS).
std::string DefaultSoundDirectory();
// Where clips are cached for this user: $XDG_CACHE_HOME/velgrim/sounds, else
// ~/.cache/velgrim/sounds; empty when neither is known.
std::string DefaultSoundCacheDirectory();

}  // namespace vg
