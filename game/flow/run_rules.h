#pragma once
// The rules that frame a run, shared by every page and dialog: what is reset before a run,
// what a continue costs and clears, what game over pays and which page follows, the one-time
// first-game bonus, the banners over the run, and the two sound helpers.
//
// They act on the record (Modules) and persist through its save operations; parts of the run
// that live elsewhere are reached through Links().
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace vg {
class Object;
struct AudioClip;
}  // namespace vg

namespace velgrim {

class RunRules {
 public:
  // Before every run: the record's run state back to its start values, the run's panels hidden.
  static void ResetGame();
  // A continue after a crash: 2^timeSaveMe keys. False, with nothing changed, when they are missing.
  static bool HandleReborn();
  static void RebornGame();
  // The run is over for good: totals, the best score, the page that follows.
  static void HandleGameOver();
  // The first game over of an install: 5000 coins and the reward board, then its dialog.
  static void ShowBonusFirst();
  static constexpr int kBonusFirstCoins = 5000;
  // Banner over the run: 0 win, 1 lose, anything else the bonus road.
  static void ShowMessageBonusRoad(int typeMessage);
  static void ShowMessageWinLose(int typeMessage, const std::string& textTitle, int valueBonus);

  // One-shot effect on the first free source of the pool; coin sounds ride a rising pitch and
  // are dropped when they come closer than 0.1 s.
  static void PlayAudioClipFree(vg::AudioClip* audio, bool typeCoin = false);
  // Music: the target object's own source, looping, at the music volume.
  static void PlayAudioClipLoop(vg::AudioClip* audio, vg::Object* target);

  // Hides and resets every barrier and item within radius of a point, except barriers that
  // are never to be cleared and the gate and tunnel markers.
  static void ClearWayAround(vg::Vec3 center, float radius);

  // The price of the next continue.
  static int PriceSaveMe();
  // Shows a page container and starts the page component on its child "MainCamera".
  static void OpenPage(vg::Object* container);

  // Keys paid for each continue since the program started, in order (the state dump).
  static const std::vector<int>& ContinuesPaid();

  // The private sound and banner state of the record (tests, the state checks).
  static float oldTimePlayCoin();
  static int oldTypeMessage();
};

}  // namespace velgrim
