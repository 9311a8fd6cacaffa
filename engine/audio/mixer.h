#pragma once
// The software mixer and its handoff between the game thread and the audio thread.
//
// The game thread writes the wanted state of every voice into a snapshot and publishes
// it through a lock-free triple buffer; the audio thread takes the newest snapshot at the
// start of each block, owns the play positions, and reports positions and ends back
// through per-voice atomics. Voices are identified by a serial number: a new serial in a
// slot means "start from the beginning", serial 0 means "silent".
#include <array>
#include <atomic>
#include <cstdint>

#include "engine/audio/audio_clip.h"

namespace vg::audio_detail {

constexpr int kMaxVoices = 64;

struct VoiceParams {
  const AudioClip* clip = nullptr;
  uint32_t serial = 0;  // 0: slot unused
  float gain = 1;       // everything multiplied in: source, one-shot scale, group, master
  float pitch = 1;
  bool loop = false;
  bool paused = false;
};

struct Snapshot {
  uint64_t seq = 0;
  std::array<VoiceParams, kMaxVoices> voices{};
};

// Single producer (game thread), single consumer (audio thread).
class SnapshotChannel {
 public:
  SnapshotChannel();
  // Game thread: the buffer to fill, then Publish() hands it over.
  Snapshot& back() { return buffers_[back_]; }
  void Publish();
  // Audio thread: the newest published snapshot (the same one again when none is new).
  const Snapshot& Acquire();

 private:
  static constexpr int kFresh = 4;
  std::array<Snapshot, 3> buffers_{};
  int back_ = 0;
  int front_ = 1;
  std::atomic<int> middle_{2};
};

// What the audio thread tells the game thread.
struct Feedback {
  std::array<std::atomic<uint32_t>, kMaxVoices> endedSerial{};  // serial that reached its end
  std::array<std::atomic<double>, kMaxVoices> position{};       // clip frames into the voice
  std::array<std::atomic<uint32_t>, kMaxVoices> positionSerial{};  // voice the position belongs to
  std::atomic<uint64_t> ackSeq{0};  // newest snapshot the mixer has finished a block with
};

// Audio-thread side: mixes voices into interleaved stereo float.
class Mixer {
 public:
  explicit Mixer(int outputRate) : outputRate_(outputRate) {}
  int outputRate() const { return outputRate_; }
  // Mixes `frames` frames of `snap` into out (overwritten; clamped to -1..1). With out ==
  // nullptr only the play positions advance, as a silent device does.
  void Render(float* out, int frames, const Snapshot& snap, Feedback& fb);

 private:
  struct State {
    uint32_t serial = 0;
    double pos = 0;
    float gain = 0;
    bool ended = false;
  };
  int outputRate_;
  std::array<State, kMaxVoices> states_{};
};

}  // namespace vg::audio_detail
