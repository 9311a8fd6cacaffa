#pragma once
// Sound: a software mixer on the SDL audio device, and the AudioSource component.
//
// Add one Audio subsystem to the World (after the others, so sounds started anywhere in a
// frame go out the same frame). AudioSource components on objects play clips through it;
// in a World without an Audio subsystem sources stay silent and never report playing.
//
// Backends:
//   Device  - SDL audio device (float stereo, 48 kHz asked, any rate accepted), mixed in
//             SDL's audio thread. Falls back to Silent, with a warning, when no device opens
//             or the device stops later.
//   Silent  - no SDL at all. Play positions advance with the frame's unscaled time in
//             AfterUpdate, so sounds end (isPlaying turns false) exactly as they would aloud.
//   Offline - no SDL and nothing advances on its own: MixOffline() mixes a block on demand (tests,
//             captures).
//
// Threads: the game touches sources and settings on its own thread only. Each AfterUpdate
// the wanted state of every voice is published to the mixer through a lock-free triple
// buffer; the mixer reports positions and ends back through atomics. Clips a voice used stay
// alive until the mixer has moved past them.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/world.h"

namespace vg {

class AudioSource;

enum class AudioBackend { Device, Silent, Offline };

// Mute switches work per group (the settings dialog toggles music and effects separately).
enum class AudioGroup : uint8_t { Effects, Music };

struct AudioOptions {
  AudioBackend backend = AudioBackend::Device;
  int sampleRate = 48000;   // asked of the device; the rate of the Silent and Offline mixers
  int bufferFrames = 1024;  // device block size (about 21 ms at 48 kHz)
};

class Audio : public Subsystem {
 public:
  explicit Audio(AudioOptions options = {});
  ~Audio() override;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  AudioBackend backend() const;  // what actually runs (Device may have fallen back to Silent)
  int sampleRate() const;        // the mixer's output rate

  void SetMasterVolume(float volume);  // clamped to 0..1
  float masterVolume() const;
  void SetMusicMuted(bool muted);
  bool musicMuted() const;
  void SetEffectsMuted(bool muted);
  bool effectsMuted() const;

  // Offline backend only: publishes the current source states and mixes `frames` stereo
  // frames (interleaved L R) into out, advancing play positions. Returns false (and leaves
  // out untouched) on the other backends, whose mixing belongs to the device or the clock.
  bool MixOffline(float* out, int frames);

  // Voices sounding (main voices and one-shots, paused ones included).
  int activeVoiceCount() const;

  void BeginFrame(World& world) override;
  void AfterUpdate(World& world) override;

  struct Impl;

 private:
  friend class AudioSource;
  std::unique_ptr<Impl> impl_;
};

// Plays clips on an object. Fields may change any time; changes reach the mixer at the end
// of the frame, also while the sound plays (pitch by resampling, linear interpolation).
class AudioSource : public Component {
 public:
  AudioClipPtr clip;
  float volume = 1;  // 0..1
  float pitch = 1;   // playback rate factor: 0.5 an octave down, 2 an octave up
  bool loop = false;
  AudioGroup group = AudioGroup::Effects;

  // Starts `clip` from the beginning (restarts it when already playing).
  void Play();
  // Stops the clip and every one-shot of this source.
  void Stop();
  // Pause holds the clip and the one-shots where they are; UnPause continues them.
  void Pause();
  void UnPause();
  // A fire-and-forget sound that mixes with the clip and other one-shots; it follows this
  // source's volume, pitch and group, times volumeScale. Never loops.
  void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1);

  // True while the clip or a one-shot sounds (false while paused and once a sound ended).
  bool isPlaying() const;
  bool isPaused() const;
  // Seconds into the clip (0 when it is not playing).
  double time() const;

  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class Audio;
  Audio* audio() const;
  mutable Audio* audio_ = nullptr;
  bool paused_ = false;
};

}  // namespace vg
