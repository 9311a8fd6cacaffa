#pragma once
// PCG32 (O'Neill's permuted congruential generator, XSH-RR output), our own implementation.
// Gameplay and cosmetic effects draw from separate streams so effects never change a run.
#include <cstdint>

namespace vg {

class Pcg32 {
 public:
  Pcg32() { Seed(0x853c49e6748fea9bULL, 0xda3e39cb94b95bdbULL); }
  Pcg32(uint64_t seed, uint64_t stream) { Seed(seed, stream); }
  void Seed(uint64_t seed, uint64_t stream) {
    state_ = 0;
    inc_ = (stream << 1u) | 1u;
    Next();
    state_ += seed;
    Next();
  }
  uint32_t Next() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }
  // Uniform in [0, bound) without modulo bias.
  uint32_t Bounded(uint32_t bound) {
    if (bound == 0) return 0;
    uint32_t threshold = (0u - bound) % bound;
    for (;;) {
      uint32_t r = Next();
      if (r >= threshold) return r % bound;
    }
  }
  // Integers from lo up to but excluding hi; hi <= lo gives lo.
  int Range(int lo, int hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<int>(Bounded(static_cast<uint32_t>(static_cast<int64_t>(hi) - lo)));
  }
  // Reals from lo to hi, both included.
  float Range(float lo, float hi) { return lo + (hi - lo) * Value(); }
  // [0, 1], both included.
  float Value() { return static_cast<float>(Next() >> 8) * (1.0f / 16777215.0f); }
  // A chance in percent: an integer draw 0..99 compared below the percentage.
  bool Chance(int percent) { return Range(0, 100) < percent; }

 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 0;
};

// The process's two streams, seeded together by --seed.
class Random {
 public:
  static void Seed(uint64_t seed);
  static Pcg32& Game();     // everything that can change a run
  static Pcg32& Effects();  // cosmetic only
  static int Range(int lo, int hi) { return Game().Range(lo, hi); }
  static float Range(float lo, float hi) { return Game().Range(lo, hi); }
  static float Value() { return Game().Value(); }
};

}  // namespace vg
