/*
 * Passes snapshots from game to mixer by swapping buffer indices in one atomic, and mixes them
 * into stereo blocks. Render compares each slot's serial with the one in its own state to tell a
 * new voice from a running one, moves the position on and adds the samples to the block. It then
 * reports position and end per voice, and the snapshot number last of all.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace vg::audio_detail {

namespace {
// Gain changes glide over about 5 ms so volume and mute switches don't click.
constexpr float kGainStepPerFrame = 1.0f / 256.0f;
}  // namespace

SnapshotChannel::SnapshotChannel() = default;

void SnapshotChannel::Publish() {
  // back_, front_ and middle_ always hold the three different indices, so writer and reader never
  // touch the same buffer. Publishing buffer 0 stores 4, index 0 with kFresh set; masking with 3
  // recovers the index.
  int prev = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel);
  back_ = prev & 3;
}

const Snapshot& SnapshotChannel::Acquire() {
  if (middle_.load(std::memory_order_acquire) & kFresh) {
    int prev = middle_.exchange(front_, std::memory_order_acq_rel);
    front_ = prev & 3;
  }
  return buffers_[front_];
}

void Mixer::Render(float* out, int frames, const Snapshot& snap, Feedback& fb) {
  if (frames < 0) frames = 0;
  if (out) std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);

  for (int i = 0; i < kMaxVoices; ++i) {
    const VoiceParams& p = snap.voices[i];
    State& s = states_[i];
    if (p.serial == 0 || !p.clip) {
      s.serial = 0;
      continue;
    }
    // Starting at the target gain lets a new sound keep its attack; only later changes glide.
    if (p.serial != s.serial) s = State{p.serial, 0.0, p.gain, false};
    if (s.ended || p.paused) continue;

    const AudioClip& clip = *p.clip;
    const int64_t n = clip.frameCount();
    const double dn = static_cast<double>(n);
    // Clip frames per output frame: a 44100 Hz clip at pitch 1 in a 48000 Hz mix moves 0.91875.
    const double step = static_cast<double>(std::max(0.0f, p.pitch)) * clip.sampleRate / outputRate_;
    if (n <= 0) {
      s.ended = true;
    } else if (!out) {
      s.pos += step * frames;
      s.gain = p.gain;
      if (s.pos >= dn) {
        if (p.loop) s.pos = std::fmod(s.pos, dn);
        else s.ended = true;
      }
    } else {
      const float* x = clip.samples.data();
      const bool stereo = clip.channels == 2;
      const int64_t stride = clip.channels;  // other layouts play their first channel
      double pos = s.pos;
      float g = s.gain;
      const float target = p.gain;
      for (int f = 0; f < frames; ++f) {
        if (g != target) {
          float d = target - g;
          g = std::fabs(d) <= kGainStepPerFrame ? target : g + (d > 0 ? kGainStepPerFrame : -kGainStepPerFrame);
        }
        const int64_t i0 = static_cast<int64_t>(pos);
        const float t = static_cast<float>(pos - static_cast<double>(i0));
        int64_t i1 = i0 + 1;
        // At the last frame a loop blends towards its first one, while other clips repeat the
        // last, which keeps the index in range.
        if (i1 >= n) i1 = p.loop ? 0 : n - 1;
        if (stereo) {
          float l0 = x[2 * i0], l1 = x[2 * i1];
          float r0 = x[2 * i0 + 1], r1 = x[2 * i1 + 1];
          out[2 * f] += (l0 + (l1 - l0) * t) * g;
          out[2 * f + 1] += (r0 + (r1 - r0) * t) * g;
        } else {
          float v0 = x[i0 * stride], v1 = x[i1 * stride];
          float v = (v0 + (v1 - v0) * t) * g;
          out[2 * f] += v;
          out[2 * f + 1] += v;
        }
        pos += step;
        if (pos >= dn) {
          if (p.loop) {
            pos = std::fmod(pos, dn);
          } else {
            s.ended = true;
            break;
          }
        }
      }
      s.pos = pos;
      s.gain = g;
    }
    fb.position[i].store(s.pos, std::memory_order_relaxed);
    fb.positionSerial[i].store(s.serial, std::memory_order_release);
    if (s.ended) fb.endedSerial[i].store(s.serial, std::memory_order_release);
  }

  if (out)
    for (size_t k = 0, e = 2 * static_cast<size_t>(frames); k < e; ++k) out[k] = std::clamp(out[k], -1.0f, 1.0f);
  // Comes last: from here on the game may drop clips that older snapshots used.
  fb.ackSeq.store(snap.seq, std::memory_order_release);
}

}  // namespace vg::audio_detail
