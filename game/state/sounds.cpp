// The two sound helpers every part of the game plays its sounds with.
#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/core/world.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {
double Now() {
  vg::World* w = vg::World::CurrentOrNull();
  return w ? w->time.time : 0.0;
}
}  // namespace

void Modules::PlayAudioClipFree(vg::AudioClip* audio, bool typeCoin) {
  if (!audio || volumeAction == 0) return;
  const float now = static_cast<float>(Now());
  if (typeCoin) {
    // A coin within 0.1 s of the last one played is dropped before it touches oldTime or the
    // pitch.
    if (now - oldTimePlayCoin < 0.1f) return;
    // Coins at 1.0, 1.3, 1.35 and 2.0 s play at the lowest pitch, play one step up, are dropped,
    // and play at the lowest pitch again, since the last gap is 0.7 s. An oldTime of 0 means no
    // coin yet.
    if (oldTime != 0 && now - oldTime < 0.5f)
      pitchCoin = std::min(pitchCoin + numChangePith, maxPitchCoin);
    else
      pitchCoin = minPitchCoin;
    oldTime = now;
  }
  if (audioSource.empty()) return;
  // When every source is busy the first one is taken over, and its current sound gives way to the
  // new clip.
  vg::AudioSource* source = audioSource.front();
  for (vg::AudioSource* s : audioSource)
    if (s && !s->isPlaying()) {
      source = s;
      break;
    }
  if (!source) return;
  // The clips belong to the sound bank, which lives as long as the game.
  source->clip = vg::AudioClipPtr(vg::AudioClipPtr(), audio);
  if (typeCoin) {
    source->pitch = pitchCoin;
    oldTimePlayCoin = now;
  } else {
    source->pitch = 1;
  }
  source->Play();
}

void Modules::PlayAudioClipLoop(vg::AudioClip* audio, vg::Object* target) {
  if (!target) return;
  auto* source = target->GetComponent<vg::AudioSource>();
  // Reusing the source makes a second call replace the target's loop instead of layering another
  // over it.
  if (!source) source = target->AddComponent<vg::AudioSource>();
  source->group = vg::AudioGroup::Music;
  source->clip = audio ? vg::AudioClipPtr(vg::AudioClipPtr(), audio) : nullptr;
  source->volume = static_cast<float>(volumeBackground);
  source->loop = true;
  source->Play();
}

void Modules::ApplyVolumeSettings() {
  vg::World* w = vg::World::CurrentOrNull();
  vg::Audio* audio = w ? w->GetSubsystem<vg::Audio>() : nullptr;
  if (!audio) return;
  audio->SetMusicMuted(volumeBackground == 0);
  audio->SetEffectsMuted(volumeAction == 0);
}

}  // namespace velgrim
