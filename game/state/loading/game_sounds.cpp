#include "game/state/loading/game_sounds.h"

#include <filesystem>

#include "engine/core/log.h"

namespace velgrim {
namespace {

constexpr const char* kRecordClips[] = {
    "audioBackgrond",   "audioRoadBonus",  "audioButton",     "audioTapPlay",    "audioOpenBox",   "audioSwipeMove",
    "audioSwipeUp",     "audioSwipeDown",  "audioUpSkis",     "audioCollider",   "audioColliderDie", "audioSurprise",
    "audioShowMessage", "audioRocket",     "audioCable",      "audioTrapoline",  "audioBrokenGlass", "audioParReborn",
    "audioParColSkis",  "audioBonusText",  "audioEatBonusBox", "audioPoStart",   "audioPoNear",    "audioPoFar"};
// Played by the track's coins, items and horns.
constexpr const char* kTrackClips[] = {"EatCoin", "EatItem", "Horn"};

}  // namespace

std::span<const char* const> RecordClipNames() { return kRecordClips; }

const vg::SoundBank& GameSounds() {
  static const vg::SoundBank bank = [] {
    vg::SoundBank b;
    const std::string dir = vg::DefaultSoundDirectory();
    std::vector<std::string> problems;
    vg::LoadSoundBank(dir, b, problems, 48000, vg::DefaultSoundCacheDirectory());
    for (const std::string& p : problems) vg::LogWarn("sounds", p + "; that sound stays silent");
    // A recipe that is not there at all says so too: the game plays these by name.
    auto missing = [&](std::span<const char* const> names) {
      for (const char* name : names)
        if (!b.Get(name) && !std::filesystem::exists(dir + "/" + name + ".json"))
          vg::LogWarn("sounds", dir + "/" + name + ".json is missing; that sound stays silent");
    };
    missing(kRecordClips);
    missing(kTrackClips);
    return b;
  }();
  return bank;
}

vg::AudioClip* GameClip(std::string_view name) {
  // The record keeps plain pointers; the bank owns the clips for the whole process.
  return const_cast<vg::AudioClip*>(GameSounds().Get(name).get());
}

}  // namespace velgrim
