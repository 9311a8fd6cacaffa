#pragma once
// How a run plays, as designers tune it: speeds, distances, power-up durations, what a
// continue costs, the first-game bonus, the caps on consumables, the bonus box's rewards and
// the coin sound. Read once from assets/tuning/run.json; the game (through the record's
// tuning fields, Modules::ApplyRunTuning) and the track's passability proof read the same
// values, and no value of it is written in code.
//
// The shop's prices and the upgrade costs are not run tuning: they come with the shop, as
// assets/tuning/shop.json read the same way (a ShopTuning beside this one).
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "game/state/balance.h"

namespace velgrim {

class TuningError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BonusBoxReward {
  Balance kind = Balance::coins;
  int amount = 0;
};

struct RunTuning {
  // Speed factor of the track (speedGame): at the start of a run, its top, and its ramp.
  float startSpeed = 0;
  float topSpeed = 0;
  float rampEverySeconds = 0;
  float rampStep = 0;
  float flightFactor = 0;       // speed factor while flying (jetpack, hoverbike; trampoline x 0.75)
  float afterSlowingHit = 0;    // speed factor after a slowing obstacle
  float extraRunAnimation = 0;  // added to the run animations' speed
  float topRunAnimation = 0;    // highest run-animation speed

  // Distances ahead of (or behind) the hero.
  float clearedOnContinue = 0;    // radius cleared around the hero on a continue, x speedGame
  float movingBarriersStart = 0;  // moving barriers start within this
  float coinsShown = 0;
  float itemsReact = 0;
  float hiddenBehind = 0;

  // Seconds.
  vg::Vec2 hoverboard, sneakers, magnet, jetpack, doublePoints, hoverbike;  // duration ranges
  float perUpgradeLevel = 0;  // added to both ends of a range per upgrade level
  int highestUpgradeLevel = 0;
  int chaserFallsBackAfter = 0;
  float bonusSceneCamera = 0;

  // A continue costs firstPrice x growth^(continues already used) keys.
  int continueFirstPrice = 0;
  int continueGrowth = 0;
  int continueOfferSeconds = 0;

  int firstGameBonusCoins = 0;
  std::string firstGameBonusBoard;

  int maxHoverboards = 0;
  int maxHeadStarts = 0;
  int maxScoreBoosters = 0;

  std::vector<BonusBoxReward> bonusBox;

  float coinPitchLowest = 0;
  float coinPitchHighest = 0;
  float coinPitchStep = 0;
};

// assets/tuning/run.json under $VELGRIM_ASSETS when set, else the build's asset folder.
std::string RunTuningFile();
// Every value must be there and make sense; a TuningError, one line, names the file and the
// entry (a number its field cannot hold is out of range, never a wrapped value).
RunTuning LoadRunTuning(const std::string& file);
// The same from the file's text; file only names it in messages.
RunTuning ParseRunTuning(std::string_view text, const std::string& file);
// The game's tuning, read on first use from RunTuningFile().
const RunTuning& GameRunTuning();

}  // namespace velgrim
