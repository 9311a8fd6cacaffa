/*
 * Feeds generated sine clips to the audio engine and judges what comes out by measured frequency,
 * peak level and play state. Most tests build an AudioWorld, start a source and pull interleaved
 * stereo out with Render, so no sound hardware or real time is involved. The Silent tests call
 * World::Step instead and see sounds end by frame time alone. The last test runs SDL's own audio
 * thread and reads back the file its disk driver wrote. Settings reach the mixer through the
 * source and the Audio subsystem, so a test sets them first and renders or steps afterwards.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "engine/audio/audio.h"

using namespace vg;

namespace {

// The sample count is truncated, so 0.1 s at 48000 gives 4800 samples. The wave starts at phase
// zero, and with a whole number of cycles, such as 440 in 1.0 s, a looping source wraps without a
// jump.
AudioClipPtr Sine(float freq, int rate, double seconds, float amp = 0.8f) {
  auto c = std::make_shared<AudioClip>();
  c->name = "sine";
  c->sampleRate = rate;
  c->samples.resize(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < c->samples.size(); ++i)
    c->samples[i] = amp * static_cast<float>(std::sin(2 * M_PI * freq * static_cast<double>(i) / rate));
  return c;
}

// Frequency of a steady tone from its rising zero crossings (interpolated between samples).
double ZeroCrossingHz(const std::vector<float>& mono, int rate) {
  // A negative first means no crossing has been seen yet, since a crossing time is never below
  // zero.
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = 1; i < mono.size(); ++i) {
    if (mono[i - 1] < 0 && mono[i] >= 0) {
      // The fraction is where the straight line between the two samples meets zero: -0.1 followed
      // by 0.3 gives -0.1 / -0.4 = 0.25 of a sample. The divisor can't be zero, because the
      // earlier sample is below zero and the later one is not.
      double t = (static_cast<double>(i) - 1 + mono[i - 1] / (mono[i - 1] - mono[i])) / rate;
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  // Between count crossings lie count - 1 whole periods. Fewer than two crossings span no period,
  // so silence yields 0 instead of a division by zero.
  return count > 1 ? (count - 1) / (last - first) : 0;
}

std::vector<float> Left(const std::vector<float>& stereo) {
  std::vector<float> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i];
  return out;
}

// The from index counts floats, not frames: on interleaved stereo, 2000 skips the first 1000
// frames.
float Peak(const std::vector<float>& v, size_t from = 0) {
  float p = 0;
  for (size_t i = from; i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
  return p;
}

// One world with an Audio subsystem of the chosen backend. The audio pointer is borrowed from the
// world and is good only as long as this struct lives.
struct AudioWorld {
  explicit AudioWorld(AudioBackend backend = AudioBackend::Offline) {
    AudioOptions o;
    o.backend = backend;
    audio = world.AddSubsystem<Audio>(o);
  }
  AudioSource* Source(AudioClipPtr clip, bool loop = false) {
    auto* s = world.CreateObject("speaker")->AddComponent<AudioSource>();
    s->clip = std::move(clip);
    s->loop = loop;
    return s;
  }
  std::vector<float> Render(int frames) {
    // Two floats per frame, left then right.
    std::vector<float> out(2 * static_cast<size_t>(frames));
    EXPECT_TRUE(audio->MixOffline(out.data(), frames));
    return out;
  }
  World world;
  Audio* audio = nullptr;
};

}  // namespace

TEST(AudioMixer, PitchResamplesTheClip) {
  // The expected tone is 440 Hz times the pitch, whatever the clip's own rate: 0.75 gives 330 from
  // both a 48000 and a 44100 clip.
  struct Case {
    int clipRate;
    float pitch;
    double expectHz;
  } cases[] = {{48000, 1.0f, 440}, {48000, 0.75f, 330}, {44100, 0.75f, 330}, {44100, 1.5f, 660}, {22050, 2.0f, 880}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clipRate << " Hz clip at pitch " << c.pitch);
    AudioWorld w;
    AudioSource* s = w.Source(Sine(440, c.clipRate, 1.0), true);
    s->pitch = c.pitch;
    s->Play();
    // Half a second of output uses up to a full second of clip at pitch 2, so the source loops to
    // keep the tone steady throughout.
    auto out = Left(w.Render(w.audio->sampleRate() / 2));
    EXPECT_NEAR(ZeroCrossingHz(out, w.audio->sampleRate()), c.expectHz, 0.5);
  }
}

TEST(AudioMixer, PitchChangesWhilePlayingWithoutRestart) {
  AudioWorld w;
  const int rate = w.audio->sampleRate();
  AudioSource* s = w.Source(Sine(440, rate, 2.0), true);
  s->Play();
  auto first = Left(w.Render(rate / 4));
  EXPECT_NEAR(s->time(), 0.25, 1e-3);
  s->pitch = 0.5f;
  // At a rate of 48000 the steepest step of a 0.8 tone at 440 Hz is about 0.046, so the 0.1 limit
  // below passes a continued wave but catches a larger jump.
  auto second = Left(w.Render(rate / 4));
  EXPECT_NEAR(ZeroCrossingHz(first, rate), 440, 0.5);
  EXPECT_NEAR(ZeroCrossingHz(second, rate), 220, 0.5);
  // 0.25 s at full speed plus 0.25 s at half speed makes 0.375 s of clip.
  EXPECT_NEAR(s->time(), 0.375, 1e-3);  // kept its place, then went on at half speed
  // No jump at the change: the wave continues smoothly across the block boundary.
  EXPECT_LT(std::fabs(second[0] - first.back()), 0.1f);
}

TEST(AudioMixer, VolumeMasterGroupsAndOneShots) {
  // The expected peak is the clip's 0.8 times the clamped volume, the master volume and any
  // one-shot scale: 0.8 * 0.5 * 0.5 = 0.2. A mute brings it to zero only for a source in the muted
  // group.
  struct Case {
    const char* what;
    float volume, master;
    AudioGroup group;
    bool musicMuted, effectsMuted;
    float oneShotScale;  // < 0: plays the clip, else a one-shot with this scale
    float expectPeak;
  } cases[] = {
      {"full", 1, 1, AudioGroup::Effects, false, false, -1, 0.8f},
      {"half volume", 0.5f, 1, AudioGroup::Effects, false, false, -1, 0.4f},
      {"half volume, half master", 0.5f, 0.5f, AudioGroup::Effects, false, false, -1, 0.2f},
      {"music muted, music", 1, 1, AudioGroup::Music, true, false, -1, 0.0f},
      {"music muted, effect", 1, 1, AudioGroup::Effects, true, false, -1, 0.8f},
      {"effects muted, effect", 1, 1, AudioGroup::Effects, false, true, -1, 0.0f},
      {"effects muted, music", 1, 1, AudioGroup::Music, false, true, -1, 0.8f},
      {"one-shot scaled", 0.5f, 1, AudioGroup::Effects, false, false, 0.5f, 0.2f},
      {"volume above 1 clamps", 3, 1, AudioGroup::Effects, false, false, -1, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioWorld w;
    AudioClipPtr clip = Sine(440, w.audio->sampleRate(), 1.0);
    // In the one-shot case the source has no clip of its own, so what is heard can only come from
    // the clip given to PlayOneShot.
    AudioSource* s = w.Source(c.oneShotScale < 0 ? clip : nullptr, true);
    s->volume = c.volume;
    s->group = c.group;
    w.audio->SetMasterVolume(c.master);
    w.audio->SetMusicMuted(c.musicMuted);
    w.audio->SetEffectsMuted(c.effectsMuted);
    if (c.oneShotScale < 0) s->Play();
    else s->PlayOneShot(clip, c.oneShotScale);
    // The peak covers the render from its first frame, so a muted case must be silent from the
    // start and not fade out from an audible level.
    EXPECT_NEAR(Peak(w.Render(4800)), c.expectPeak, 0.01f);
  }
}

TEST(AudioMixer, VolumeChangesGlideAndVoicesSumWithClamp) {
  AudioWorld w;
  const int rate = w.audio->sampleRate();
  AudioSource* a = w.Source(Sine(440, rate, 1.0), true);
  a->Play();
  w.Render(480);
  a->volume = 0;
  // At 48000 these 480 frames last 10 ms. The first 48 (1 ms) must still be loud, and from frame
  // 300 (6.25 ms) the samples must be exactly zero.
  auto fade = Left(w.Render(480));
  // Muting takes a few milliseconds instead of a click, then is silent.
  EXPECT_GT(Peak({fade.begin(), fade.begin() + 48}), 0.3f);
  EXPECT_EQ(Peak(fade, 300), 0.0f);

  AudioWorld two;
  AudioClipPtr clip = Sine(440, rate, 1.0);
  AudioSource* x = two.Source(clip, true);
  AudioSource* y = two.Source(clip, true);
  x->Play();
  y->Play();
  EXPECT_NEAR(Peak(two.Render(4800)), 1.0f, 1e-6f);  // 0.8 + 0.8 in phase, held at full scale
  x->volume = y->volume = 0.25f;
  // Two voices at 0.25 * 0.8 add up to 0.4. The first 1000 frames are skipped because the volumes
  // are still gliding down there.
  EXPECT_NEAR(Peak(two.Render(4800), 2000), 0.4f, 0.01f);
}

TEST(AudioMixer, SilentDeviceEndsSoundsWithFrameTime) {
  AudioWorld w(AudioBackend::Silent);
  ASSERT_EQ(w.audio->sampleRate(), 48000);
  const float dt = 1.0f / 60;  // 800 frames of sound per frame
  AudioClipPtr tenth = Sine(440, 48000, 0.1);  // 4800 frames
  AudioSource* s = w.Source(tenth);

  s->Play();
  // 4800 frames at 800 per step last six steps, so the sound still plays after the fifth and has
  // ended after the sixth.
  for (int frame = 1; frame <= 5; ++frame) {
    w.world.Step(dt);
    EXPECT_TRUE(s->isPlaying()) << "frame " << frame;
  }
  w.world.Step(dt);
  EXPECT_FALSE(s->isPlaying());

  s->pitch = 2;  // twice as fast: half the frames
  s->Play();
  w.world.Step(dt);
  w.world.Step(dt);
  EXPECT_TRUE(s->isPlaying());
  w.world.Step(dt);
  EXPECT_FALSE(s->isPlaying());
  s->pitch = 1;

  s->loop = true;
  s->Play();
  // One second runs through the 0.1 s clip ten times; the time must wrap with each pass and stay
  // inside the clip.
  for (int i = 0; i < 60; ++i) w.world.Step(dt);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_GE(s->time(), 0.0);
  EXPECT_LT(s->time(), 0.1);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());

  // Pause holds the place; the sound then ends as many frames later as it was held.
  s->loop = false;
  s->Play();
  w.world.Step(dt);
  w.world.Step(dt);
  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  for (int i = 0; i < 10; ++i) w.world.Step(dt);
  // The ten steps while paused add nothing: the place is still the two steps played before it.
  EXPECT_NEAR(s->time(), 2 * 800 / 48000.0, 1e-6);
  s->UnPause();
  // Two of six steps were used before the pause, so three more leave it playing and the next one
  // ends it.
  for (int i = 0; i < 3; ++i) w.world.Step(dt);
  EXPECT_TRUE(s->isPlaying());
  w.world.Step(dt);
  EXPECT_FALSE(s->isPlaying());

  // A one-shot counts as playing until it ends; deactivating the object stops it.
  s->clip = nullptr;
  s->PlayOneShot(tenth);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(w.audio->activeVoiceCount(), 1);
  w.world.Step(dt);
  // The voice must be gone at once, without another Step.
  s->gameObject()->SetActive(false);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(w.audio->activeVoiceCount(), 0);
}

TEST(AudioMixer, SourceWithoutAudioSubsystemStaysSilent) {
  World world;
  auto* s = world.CreateObject("speaker")->AddComponent<AudioSource>();
  s->clip = Sine(440, 48000, 0.1);
  // With no Audio in the world, Play must do nothing, and stepping the world afterwards must still
  // work.
  s->Play();
  EXPECT_FALSE(s->isPlaying());
  world.Step(1.0f / 60);
}

TEST(AudioMixer, ClipOutlivesItsLastOwnerUntilTheMixerMovesOn) {
  AudioWorld w;
  std::weak_ptr<const AudioClip> watch;
  {
    // The local pointer goes at the end of this scope and the source's is cleared, so a reference
    // that survives belongs to the audio side.
    AudioClipPtr clip = Sine(440, 48000, 1.0);
    watch = clip;
    AudioSource* s = w.Source(clip, true);
    s->Play();
    w.Render(256);  // the mixer now reads the clip
    s->clip = nullptr;
    s->Stop();
  }
  w.world.Step(1.0f / 60);
  // Dropped by every owner, but the mixer has not yet taken a state without it.
  EXPECT_FALSE(watch.expired());
  // This mix takes up the newer state, and the old clip must be released by the time it returns,
  // with no further Step.
  w.Render(256);
  EXPECT_TRUE(watch.expired());
}

// The real device path: SDL's audio thread mixing what the game thread publishes. The
// disk driver writes the device's output to a file, in real time.
TEST(AudioMixer, DeviceThreadPlaysThroughSdl) {
  // The process id keeps test processes that run at the same time from writing to the same file.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("velgrim_audio_" + std::to_string(::getpid()) + ".raw")).string();
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  ::setenv("SDL_DISKAUDIODELAY", "5", 1);
  // Kept outside the scope below, because the world is destroyed before the file is read and the
  // rate is still needed then.
  int rate = 0;
  {
    World world;
    AudioOptions o;
    o.backend = AudioBackend::Device;
    o.bufferFrames = 512;
    Audio* audio = world.AddSubsystem<Audio>(o);
    ASSERT_EQ(audio->backend(), AudioBackend::Device);
    rate = audio->sampleRate();
    auto* s = world.CreateObject("speaker")->AddComponent<AudioSource>();
    s->clip = Sine(440, 44100, 0.3, 0.5f);
    s->Play();
    bool ended = false;
    for (int i = 0; i < 400 && !ended; ++i) {  // bounded wait (up to 4 s), not a timing check
      world.Step(1.0f / 60);
      // Step moves only the game clock, while the device thread works in real time, so the loop
      // has to really wait for it.
      SDL_Delay(10);
      ended = !s->isPlaying();
    }
    EXPECT_TRUE(ended);
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ::unlink(file.c_str());
  // The file is read as raw interleaved stereo floats; the division drops an incomplete float at
  // the end.
  std::vector<float> stereo(bytes.size() / sizeof(float));
  std::memcpy(stereo.data(), bytes.data(), stereo.size() * sizeof(float));
  std::vector<float> left = Left(stereo);
  // The device also writes silence before and after the tone. Trimming it from both ends leaves a
  // length that can be compared with the clip's 0.3 s.
  size_t from = 0, to = left.size();
  while (from < to && std::fabs(left[from]) < 1e-4f) ++from;
  while (to > from && std::fabs(left[to - 1]) < 1e-4f) --to;
  ASSERT_GT(to, from) << "the device wrote only silence";
  std::vector<float> tone(left.begin() + static_cast<std::ptrdiff_t>(from), left.begin() + static_cast<std::ptrdiff_t>(to));
  EXPECT_NEAR(static_cast<double>(tone.size()) / rate, 0.3, 0.01);
  EXPECT_NEAR(Peak(tone), 0.5f, 0.01f);
  EXPECT_NEAR(ZeroCrossingHz(tone, rate), 440, 1.0);
}
