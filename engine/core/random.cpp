/*
 * Holds separate gameplay and effects generators, which start from fixed seeds and are reseeded
 * together.
 */
#include "engine/core/random.h"

namespace vg {
namespace {
Pcg32 g_game(42, 1);
Pcg32 g_effects(42, 2);
}  // namespace

void Random::Seed(uint64_t seed) {
  g_game.Seed(seed, 1);
  g_effects.Seed(seed, 2);
}
Pcg32& Random::Game() { return g_game; }
Pcg32& Random::Effects() { return g_effects; }
}  // namespace vg
