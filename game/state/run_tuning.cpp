/*
 * Turns the tuning file's JSON text into one filled RunTuning, section by section, checking values
 * as they are read. GameRunTuning drives the path on its first call: the file's text is loaded,
 * parsed, and the result kept for later calls. Parsing works on a local record returned only at
 * the end, so a thrown error leaves no half-filled tuning behind.
 */
#include "game/state/run_tuning.h"

#include "game/state/tuning_reader.h"

namespace velgrim {

std::string RunTuningFile() { return tuning::TuningFile("run.json"); }

// The temporary reader and the text it yields last until the end of this full expression, so the
// string_view handed to the parser stays valid throughout.
RunTuning LoadRunTuning(const std::string& file) { return ParseRunTuning(tuning::Reader("run tuning", file).Text(), file); }

RunTuning ParseRunTuning(std::string_view text, const std::string& file) {
  using tuning::json;
  const tuning::Reader r("run tuning", file);
  const json root = r.Root(text);

  RunTuning t;
  {
    // The one name serves both to find the section and to say in an error where the bad entry is.
    const char* n = "speed";
    const json& s = r.Section(root, n);
    t.startSpeed = r.Positive(s, n, "start");
    t.topSpeed = r.Positive(s, n, "top");
    // Comparable only once both are read; equal values pass and give a run whose speed has no room
    // to rise.
    if (t.topSpeed < t.startSpeed) r.Fail(n, "\"top\" must not be below \"start\"");
    t.rampEverySeconds = r.Positive(s, n, "rampEverySeconds");
    t.rampStep = r.NotNegative(s, n, "rampStep");
    t.flightFactor = r.Positive(s, n, "flightFactor");
    t.afterSlowingHit = r.NotNegative(s, n, "afterSlowingHit");
    t.extraRunAnimation = r.NotNegative(s, n, "extraRunAnimation");
    t.topRunAnimation = r.Positive(s, n, "topRunAnimation");
  }
  {
    const char* n = "ranges";
    const json& s = r.Section(root, n);
    t.clearedOnContinue = r.NotNegative(s, n, "clearedOnContinue");
    t.movingBarriersStart = r.Positive(s, n, "movingBarriersStart");
    t.coinsShown = r.Positive(s, n, "coinsShown");
    t.itemsReact = r.Positive(s, n, "itemsReact");
    t.hiddenBehind = r.NotNegative(s, n, "hiddenBehind");
  }
  {
    const char* n = "durations";
    const json& s = r.Section(root, n);
    t.hoverboard = r.Range(s, n, "hoverboard");
    t.sneakers = r.Range(s, n, "sneakers");
    t.magnet = r.Range(s, n, "magnet");
    t.jetpack = r.Range(s, n, "jetpack");
    t.doublePoints = r.Range(s, n, "doublePoints");
    t.hoverbike = r.Range(s, n, "hoverbike");
    // With 0.5 here, a 10 to 12 second range at level 3 becomes 11.5 to 13.5.
    t.perUpgradeLevel = r.NotNegative(s, n, "perUpgradeLevel");
    t.highestUpgradeLevel = r.Count(s, n, "highestUpgradeLevel", 0);
    t.chaserFallsBackAfter = r.Count(s, n, "chaserFallsBackAfter", 0);
    t.bonusSceneCamera = r.NotNegative(s, n, "bonusSceneCamera");
  }
  {
    const char* n = "continue";
    const json& s = r.Section(root, n);
    t.continueFirstPrice = r.Count(s, n, "firstPrice", 1);
    // With a first price of 1 and growth 2, successive continues cost 1, 2, 4, 8 keys; growth 1
    // keeps the price flat.
    t.continueGrowth = r.Count(s, n, "growth", 1);
    t.continueOfferSeconds = r.Count(s, n, "offerSeconds", 1);
  }
  {
    const char* n = "firstGameBonus";
    const json& s = r.Section(root, n);
    t.firstGameBonusCoins = r.Count(s, n, "coins", 0);
    t.firstGameBonusBoard = r.Need<std::string>(s, n, "board");
    if (t.firstGameBonusBoard.size() != 3) r.Fail(n, "\"board\" must be a three-digit board code");
  }
  {
    const char* n = "caps";
    const json& s = r.Section(root, n);
    t.maxHoverboards = r.Count(s, n, "hoverboards", 0);
    t.maxHeadStarts = r.Count(s, n, "headStarts", 0);
    t.maxScoreBoosters = r.Count(s, n, "scoreBoosters", 0);
  }
  {
    const char* n = "bonusBox";
    const json& s = r.Section(root, n);
    // A missing list becomes a null value, which is no array, so it gets the same message as an
    // empty one.
    const json& rewards = s.contains("rewards") ? s["rewards"] : json();
    if (!rewards.is_array() || rewards.empty()) r.Fail(n, "\"rewards\" must list what a box may pay");
    for (const json& e : rewards) {
      if (!e.is_object()) r.Fail(n, "each reward must be an object");
      // Braces evaluate left to right, so a reward with both entries wrong is reported for its
      // kind.
      t.bonusBox.push_back({r.RewardKind(n, r.Need<std::string>(e, n, "kind")), r.Count(e, n, "amount", 1)});
    }
  }
  {
    const char* n = "coinSound";
    const json& s = r.Section(root, n);
    t.coinPitchLowest = r.Positive(s, n, "lowestPitch");
    t.coinPitchHighest = r.Positive(s, n, "highestPitch");
    t.coinPitchStep = r.NotNegative(s, n, "step");
    if (t.coinPitchHighest < t.coinPitchLowest) r.Fail(n, "\"highestPitch\" must not be below \"lowestPitch\"");
  }
  return t;
}

const RunTuning& GameRunTuning() {
  // Initialised once, even with several threads calling; if loading throws, the next call tries
  // again.
  static const RunTuning tuning = LoadRunTuning(RunTuningFile());
  return tuning;
}

}  // namespace velgrim
