// The run tuning file: any text gives tuning whose values make sense together, or one error
// line naming the file and the entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "game/state/run_tuning.h"

// Parsing must return tuning or throw TuningError. Another exception type is not caught here and
// ends the run as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const velgrim::RunTuning t = velgrim::ParseRunTuning(text, "tuning/run.json");
    fuzz::Check(t.startSpeed > 0 && t.topSpeed >= t.startSpeed, "speeds start above 0 and rise");
    // Equal ends pass, so [10, 10] is a valid fixed duration.
    for (const vg::Vec2& r : {t.hoverboard, t.sneakers, t.magnet, t.jetpack, t.doublePoints, t.hoverbike})
      fuzz::Check(r.x >= 0 && r.y >= r.x, "durations are [low, high]");
    fuzz::Check(t.continueFirstPrice >= 1 && t.continueGrowth >= 1, "a continue costs something");
    fuzz::Check(t.maxHoverboards >= 0 && t.maxHeadStarts >= 0 && t.maxScoreBoosters >= 0, "caps are not negative");
    // The loop below passes trivially on an empty list, so emptiness needs its own check.
    fuzz::Check(!t.bonusBox.empty(), "a bonus box pays something");
    for (const auto& reward : t.bonusBox) fuzz::Check(reward.amount >= 1, "each reward pays at least one");
    // Only the length is checked, not that the characters are digits.
    fuzz::Check(t.firstGameBonusBoard.size() == 3, "the bonus board is a code");
  } catch (const velgrim::TuningError& e) {
    const std::string_view what = e.what();
    // rfind from position 0 can match only at the start, making this a prefix test. The name must
    // stay the same as the one given to ParseRunTuning.
    fuzz::Check(what.rfind("run tuning tuning/run.json", 0) == 0, "an error names the file");
    fuzz::CheckOneLine(what, 600, "an error is one bounded line");
  }
  return 0;
}
