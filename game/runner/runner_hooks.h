#pragma once
// Calls from the runner into parts of the game that sit outside it (run flow, dialogs,
// missions, the online race, effects). Each owner sets its entry when it is created; an
// empty entry means that part is not in this scene, and the runner goes on without it.
#include <functional>
#include <string>

#include "engine/core/math.h"

namespace vg {
class Object;
struct AudioClip;
}

namespace velgrim {

struct RunnerHooks {
  std::function<void()> handleGameOver;          // the run is over for good
  std::function<void()> showSaveMe;              // the save-me dialog opens
  std::function<void()> stopRecord;              // stop the gameplay recording
  std::function<void()> resetRoom;               // an online room is reset (fell off)
  std::function<void()> cancelRoom;              // an online room is cancelled (crash)
  std::function<void()> showMissionsChallenge;   // end of the tutorial
  std::function<void(vg::Vec3)> playEatCoin;     // coin-collect effect at a point
  std::function<void(vg::Vec3)> playEatItem;     // item-collect effect at a point
  std::function<void()> updateCoinText;          // coinPlayer changed
  std::function<void()> updateXPointText;        // xPointPlayer changed
  std::function<void(int step)> guideStep;       // the tutorial reached a step (shows its text)
  std::function<void()> resetAllSkyItems;        // the sky lane is cleared (balloon)
  std::function<void(int index, int amount)> bonusMissionsChallenge;  // pays a reward kind
  std::function<void()> updateValueMissions;     // mission panel shows new progress
  std::function<void()> updateValueChallenge;    // challenge panel shows new progress
  std::function<void(bool)> allowHoverbikeChanged;   // the head-start button's lock
  std::function<void(int)> terrainNewScene;      // the track switches to another scene
  std::function<void()> terrainBonusScene;       // the track switches to the bonus road
  std::function<void(bool)> heightFog;           // the balloon's height fog on/off (off resets)
  std::function<void(bool)> heroShadow;          // the hero's blob shadow on/off
  std::function<void(vg::AudioClip*)> playMusic; // music loop
};

RunnerHooks& Hooks();

}  // namespace velgrim
