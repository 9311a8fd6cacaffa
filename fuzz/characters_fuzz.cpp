// The character and board catalogue: any text gives a catalogue whose codes are three distinct
// digits and whose looks are in their ranges, or one error line; problems are one line each.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/runner/character_data.h"

namespace {
// NaN fails both comparisons, so it is refused along with values outside 0 to 1.
bool Unit(float v) { return v >= 0 && v <= 1; }
bool IsCode(const std::string& c) {
  return c.size() == 3 && c[0] >= '0' && c[0] <= '9' && c[1] >= '0' && c[1] <= '9' && c[2] >= '0' && c[2] <= '9';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built with an explicit size, so zero bytes inside the input reach the parser too.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::vector<std::string> warnings;
  auto cat = velgrim::ParseCharacterCatalog(text, &error, &warnings);
  // Checked before the result is looked at, so warnings left by a refused catalogue must be
  // bounded as well.
  for (const std::string& w : warnings) fuzz::CheckOneLine(w, 400, "a warning is one bounded line");
  if (!cat) {
    fuzz::Check(!error.empty(), "a refused catalogue says why");
    fuzz::CheckOneLine(error, 600, "an error is one bounded line");
    return 0;
  }
  fuzz::Check(!cat->characters.empty() && !cat->boards.empty(), "a catalogue has characters and boards");
  std::set<std::string> heroes, boards;
  for (const auto& c : cat->characters) {
    // insert().second is false for a code already seen. Characters and boards use separate sets,
    // so a character and a board may share a code.
    fuzz::Check(IsCode(c.idHero) && heroes.insert(c.idHero).second, "character codes are distinct three digits");
    // The comparison turns away NaN and isfinite turns away infinity.
    fuzz::Check(c.costHero >= 0 && std::isfinite(c.costHero), "a price is a real amount");
    // One channel of each colour is sampled here: red for skin, green for top.
    fuzz::Check(c.body.height >= 0.5f && c.body.height <= 1.5f && Unit(c.body.skin.r) && Unit(c.body.top.g),
                "looks stay in their ranges");
  }
  for (const auto& b : cat->boards) {
    fuzz::Check(IsCode(b.idSkis) && boards.insert(b.idSkis).second, "board codes are distinct three digits");
    fuzz::Check(b.length >= 1 && b.length <= 3 && b.width >= 0.3f && b.width <= 1.2f, "board sizes in range");
  }
  return 0;
}
