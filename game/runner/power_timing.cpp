/*
 * Converts seconds to physics steps and draws durations in whole seconds.
 */
#include "game/runner/power_timing.h"

#include <cmath>

namespace velgrim {

int SecondsToSteps(float seconds, float stepLength) {
  if (stepLength <= 0) return 0;
  const double q = static_cast<double>(seconds) / static_cast<double>(stepLength);
  const double whole = std::nearbyint(q);
  // 10 s over 0.02f is about 500.00001, which ceil alone would make 501 steps; near-whole
  // quotients are rounded to 500 instead.
  if (std::fabs(q - whole) < 1e-4 * std::fmax(1.0, std::fabs(q))) return static_cast<int>(whole);
  return static_cast<int>(std::ceil(q));
}

int DrawWholeSeconds(vg::Vec2 range, vg::Pcg32& rng) {
  return static_cast<int>(std::nearbyint(rng.Range(range.x, range.y)));
}

}  // namespace velgrim
