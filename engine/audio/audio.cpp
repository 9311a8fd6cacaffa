/*
 * Keeps a table of 64 voice slots on the game thread, turns it into a snapshot for the mixer and
 * reads back which voices ended. Calls on a source only edit slots; the mixer hears of them when
 * AfterUpdate or MixOffline publishes. Rendering then happens in the device callback, inside
 * MixOffline, or in AfterUpdate without an output buffer when silent. Serial numbers tie both
 * sides together: a slot has ended once the mixer reports the serial it holds now.
 */
#include "engine/audio/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/audio/mixer.h"
#include "engine/core/log.h"

namespace vg {

using audio_detail::Feedback;
using audio_detail::kMaxVoices;
using audio_detail::Mixer;
using audio_detail::SnapshotChannel;

struct Audio::Impl {
  // Game-thread view of a voice slot.
  struct Voice {
    AudioSource* source = nullptr;  // nullptr: free
    AudioClipPtr clip;
    uint32_t serial = 0;
    float scale = 1;  // one-shot volume scale
    bool oneShot = false;
    bool paused = false;
  };

  AudioOptions options;
  AudioBackend backend = AudioBackend::Silent;
  int rate = 48000;
  SDL_AudioDeviceID device = 0;
  bool sdlAudioInit = false;

  float master = 1;
  bool musicMuted = false;
  bool effectsMuted = false;

  Voice voices[kMaxVoices];
  uint32_t nextSerial = 1;
  uint64_t nextSeq = 1;
  bool warnedFull = false;

  // Clips a voice let go of, kept until the mixer acknowledges a snapshot without them.
  struct Retired {
    uint64_t seq;
    AudioClipPtr clip;
  };
  std::vector<Retired> retired;

  SnapshotChannel channel;
  Feedback feedback;
  Mixer mixer{48000};
  double silentFrameCarry = 0;

  // Compares serials instead of keeping a flag, so a late report about the slot's former voice
  // does not match the new one. The acquire load pairs with the release store in Mixer::Render.
  bool Ended(int i) const {
    return feedback.endedSerial[i].load(std::memory_order_acquire) == voices[i].serial;
  }
  bool Sounding(int i) const { return voices[i].source && !Ended(i); }

  // The clip is stamped with the number of the next snapshot, the first one built without this
  // voice. If 7 was the last one published, the stamp is 8, and an acknowledged 7 does not release
  // the clip yet.
  void Free(int i) {
    Voice& v = voices[i];
    if (v.clip) retired.push_back({nextSeq, std::move(v.clip)});
    v = Voice{};
  }

  int Start(AudioSource* src, const AudioClipPtr& clip, bool oneShot, float scale) {
    int slot = -1;
    for (int i = 0; i < kMaxVoices; ++i)
      if (!voices[i].source || Ended(i)) {
        slot = i;
        break;
      }
    if (slot < 0) {
      if (!warnedFull) LogWarn("audio", "all " + std::to_string(kMaxVoices) + " voices busy; a sound was dropped");
      warnedFull = true;
      return -1;
    }
    // The slot may still hold an ended voice, whose clip has to pass through the retired list
    // before it is overwritten.
    if (voices[slot].source) Free(slot);
    Voice& v = voices[slot];
    v.source = src;
    v.clip = clip;
    v.serial = nextSerial++;
    if (nextSerial == 0) nextSerial = 1;  // 0 means "unused" to the mixer
    v.oneShot = oneShot;
    v.scale = scale;
    v.paused = false;
    return slot;
  }

  void ReleaseEnded() {
    for (int i = 0; i < kMaxVoices; ++i)
      if (voices[i].source && Ended(i)) Free(i);
    uint64_t ack = feedback.ackSeq.load(std::memory_order_acquire);
    std::erase_if(retired, [ack](const Retired& r) { return r.seq <= ack; });
  }

  void Publish() {
    auto& snap = channel.back();
    snap.seq = nextSeq++;
    for (int i = 0; i < kMaxVoices; ++i) {
      const Voice& v = voices[i];
      auto& p = snap.voices[i];
      if (!v.source || !v.clip) {
        // The back buffer comes round again with an older snapshot in it, so free slots must be
        // cleared too.
        p = {};
        continue;
      }
      const AudioSource& s = *v.source;
      bool muted = s.group == AudioGroup::Music ? musicMuted : effectsMuted;
      p.clip = v.clip.get();
      p.serial = v.serial;
      // Muting sets the gain to 0 but lets the voice run on, so music continues further along when
      // unmuted. Volume 0.5, scale 2 and master 0.8 give 0.8; the scale has no upper bound, so a
      // gain may exceed 1.
      p.gain = muted ? 0.0f : std::clamp(s.volume, 0.0f, 1.0f) * v.scale * master;
      p.pitch = std::isfinite(s.pitch) ? std::clamp(s.pitch, 0.0f, 16.0f) : 1.0f;
      p.loop = !v.oneShot && s.loop;
      p.paused = v.paused;
    }
    channel.Publish();
  }

  static void SDLCALL Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Impl*>(user);
    // SDL counts bytes: 8192 of them are 1024 stereo frames of 8 bytes each.
    const int frames = len / static_cast<int>(2 * sizeof(float));
    self->mixer.Render(reinterpret_cast<float*>(stream), frames, self->channel.Acquire(), self->feedback);
  }

  bool OpenDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      LogWarn("audio", std::string("no audio (") + SDL_GetError() + "); running silent");
      return false;
    }
    sdlAudioInit = true;
    SDL_AudioSpec want{};
    want.freq = options.sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(std::clamp(options.bufferFrames, 64, 8192));
    want.callback = &Impl::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the rate may differ from the request; SDL converts format and channel count itself, so
    // Callback can rely on float stereo.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
      LogWarn("audio", std::string("cannot open the audio device (") + SDL_GetError() + "); running silent");
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      sdlAudioInit = false;
      return false;
    }
    rate = have.freq;
    // SDL opens devices paused, so the callback cannot be using the mixer while it is replaced for
    // the real rate. Unpausing has to stay after this.
    mixer = Mixer(rate);
    SDL_PauseAudioDevice(device, 0);
    return true;
  }
};

Audio::Audio(AudioOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = options;
  m.rate = std::clamp(options.sampleRate, 8000, 192000);
  m.mixer = Mixer(m.rate);
  m.retired.reserve(64);
  m.backend = options.backend;
  // The device may call back at once, so everything above is ready before it opens.
  if (options.backend == AudioBackend::Device && !m.OpenDevice()) m.backend = AudioBackend::Silent;
}

Audio::~Audio() {
  Impl& m = *impl_;
  // Sources outliving the subsystem (only possible outside a World) must not reach back.
  for (auto& v : m.voices)
    if (v.source) v.source->audio_ = nullptr;
  if (m.device) SDL_CloseAudioDevice(m.device);  // waits for a running callback
  if (m.sdlAudioInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioBackend Audio::backend() const { return impl_->backend; }
int Audio::sampleRate() const { return impl_->rate; }
void Audio::SetMasterVolume(float volume) {
  impl_->master = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
}
float Audio::masterVolume() const { return impl_->master; }
void Audio::SetMusicMuted(bool muted) { impl_->musicMuted = muted; }
bool Audio::musicMuted() const { return impl_->musicMuted; }
void Audio::SetEffectsMuted(bool muted) { impl_->effectsMuted = muted; }
bool Audio::effectsMuted() const { return impl_->effectsMuted; }

int Audio::activeVoiceCount() const {
  int n = 0;
  for (int i = 0; i < kMaxVoices; ++i) n += impl_->Sounding(i) ? 1 : 0;
  return n;
}

bool Audio::MixOffline(float* out, int frames) {
  Impl& m = *impl_;
  if (m.backend != AudioBackend::Offline || frames < 0) return false;
  m.Publish();
  m.mixer.Render(out, frames, m.channel.Acquire(), m.feedback);
  m.ReleaseEnded();
  return true;
}

void Audio::BeginFrame(World&) {
  Impl& m = *impl_;
  // A device that goes away (unplugged headset, lost output) stops calling back; carry on
  // silently so sounds still end and nothing waits on them.
  if (m.device && SDL_GetAudioDeviceStatus(m.device) == SDL_AUDIO_STOPPED) {
    LogWarn("audio", "the audio device stopped; running silent");
    // Closing comes first because AfterUpdate will from now on run the mixer on the game thread,
    // and two threads must not share it.
    SDL_CloseAudioDevice(m.device);
    m.device = 0;
    m.backend = AudioBackend::Silent;
  }
  m.ReleaseEnded();
}

void Audio::AfterUpdate(World& world) {
  Impl& m = *impl_;
  m.Publish();
  if (m.backend == AudioBackend::Silent) {
    // Whole frames are rendered and the rest is carried over: at 48000 Hz a step of 1/144 s is
    // 333.33 frames, so 333 are played and 0.33 waits for the next update.
    m.silentFrameCarry += static_cast<double>(world.time.unscaledDeltaTime) * m.rate;
    int frames = static_cast<int>(m.silentFrameCarry);
    m.silentFrameCarry -= frames;
    m.mixer.Render(nullptr, frames, m.channel.Acquire(), m.feedback);
  }
  m.ReleaseEnded();
}

// ---- AudioSource -----------------------------------------------------------------

Audio* AudioSource::audio() const {
  if (!audio_ && gameObject()) audio_ = world().GetSubsystem<Audio>();
  return audio_;
}

void AudioSource::Play() {
  Audio* a = audio();
  if (!a || !isActiveAndEnabled()) return;
  auto& m = *a->impl_;
  for (int i = 0; i < kMaxVoices; ++i) {
    if (m.voices[i].source != this) continue;
    // A restart replaces only the main voice. One-shots play on, and they are resumed here because
    // paused_ is cleared for the whole source.
    if (m.voices[i].oneShot) m.voices[i].paused = false;
    else m.Free(i);
  }
  paused_ = false;
  if (clip) m.Start(this, clip, false, 1);
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
  Audio* a = audio();
  if (!a || !oneShot || !isActiveAndEnabled()) return;
  float scale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 1.0f;
  int slot = a->impl_->Start(this, oneShot, true, scale);
  // A one-shot started on a paused source waits until the source resumes; -1 means every slot was
  // busy and there is nothing to mark.
  if (slot >= 0) a->impl_->voices[slot].paused = paused_;
}

void AudioSource::Stop() {
  paused_ = false;
  Audio* a = audio();
  if (!a) return;
  auto& m = *a->impl_;
  for (int i = 0; i < kMaxVoices; ++i)
    if (m.voices[i].source == this) m.Free(i);
}

void AudioSource::Pause() {
  paused_ = true;
  if (Audio* a = audio())
    for (auto& v : a->impl_->voices)
      if (v.source == this) v.paused = true;
}

void AudioSource::UnPause() {
  paused_ = false;
  if (Audio* a = audio())
    for (auto& v : a->impl_->voices)
      if (v.source == this) v.paused = false;
}

bool AudioSource::isPlaying() const {
  if (paused_) return false;
  Audio* a = audio();
  if (!a) return false;
  for (int i = 0; i < kMaxVoices; ++i)
    if (a->impl_->voices[i].source == this && a->impl_->Sounding(i)) return true;
  return false;
}

bool AudioSource::isPaused() const { return paused_; }

double AudioSource::time() const {
  Audio* a = audio();
  if (!a) return 0;
  auto& m = *a->impl_;
  for (int i = 0; i < kMaxVoices; ++i) {
    const auto& v = m.voices[i];
    if (v.source != this || v.oneShot || !m.Sounding(i) || !v.clip || v.clip->sampleRate <= 0) continue;
    // Until the mixer has taken up a restarted voice, its position still belongs to the old one.
    if (m.feedback.positionSerial[i].load(std::memory_order_acquire) != v.serial) return 0;
    double pos = m.feedback.position[i].load(std::memory_order_relaxed);
    if (m.feedback.positionSerial[i].load(std::memory_order_acquire) != v.serial) return 0;
    // Positions count clip frames, not output frames: 22050 in a 44100 Hz clip is 0.5 s, whatever
    // the pitch or the device rate.
    return pos / v.clip->sampleRate;
  }
  return 0;
}

// Slots keep a plain pointer to their source and Publish reads through it, so a source has to
// leave its slots before it goes away.
void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

}  // namespace vg
