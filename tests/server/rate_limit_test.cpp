#include <gtest/gtest.h>

#include "server/rate_limit.h"

namespace velgrim::server {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiter, BurstThenRefillPerKey) {
  RateLimiter limiter(2.0, 3.0);  // 2 a second, bursts of 3
  auto t0 = RateLimiter::Clock::time_point{} + 1h;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("a", t0)) << i;
  EXPECT_FALSE(limiter.Allow("a", t0));
  EXPECT_TRUE(limiter.Allow("b", t0));  // another key has its own bucket
  EXPECT_FALSE(limiter.Allow("a", t0 + 400ms));
  EXPECT_TRUE(limiter.Allow("a", t0 + 500ms));  // one token back after half a second
  EXPECT_FALSE(limiter.Allow("a", t0 + 500ms));
  // A long pause refills up to the burst, no further.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("a", t0 + 1h)) << i;
  EXPECT_FALSE(limiter.Allow("a", t0 + 1h));
}

TEST(RateLimiter, OffWhenRateIsZero) {
  RateLimiter limiter(0, 1);
  auto t = RateLimiter::Clock::now();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.Allow("a", t));
}

TEST(RateLimiter, FloodOfKeysStaysBoundedAndKeepsLimiting) {
  RateLimiter limiter(1.0, 2.0, 160);  // at most 10 keys per shard
  auto t = RateLimiter::Clock::time_point{} + 1h;
  for (int i = 0; i < 100000; ++i) limiter.Allow(std::to_string(i), t);
  // Still working for a key seen afresh.
  EXPECT_TRUE(limiter.Allow("victim", t));
  EXPECT_TRUE(limiter.Allow("victim", t));
  EXPECT_FALSE(limiter.Allow("victim", t));
}

}  // namespace
}  // namespace velgrim::server
