#include "server/rate_limit.h"

#include <algorithm>
#include <functional>

namespace velgrim::server {

RateLimiter::RateLimiter(double perSecond, double burst, size_t maxKeys)
    : rate_(perSecond), burst_(std::max(1.0, burst)), maxPerShard_(std::max<size_t>(1, maxKeys / 16)) {}

bool RateLimiter::Allow(std::string_view key, Clock::time_point now) {
  if (rate_ <= 0) return true;
  uint64_t h = std::hash<std::string_view>{}(key);
  Shard& s = shards_[(h >> 59) % shards_.size()];
  std::lock_guard lock(s.mutex);
  auto it = s.buckets.find(h);
  if (it == s.buckets.end()) {
    if (s.buckets.size() >= maxPerShard_) Prune(s, now);
    it = s.buckets.emplace(h, Bucket{burst_, now}).first;
  }
  Bucket& b = it->second;
  double elapsed = std::chrono::duration<double>(now - b.last).count();
  if (elapsed > 0) {
    b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
    b.last = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void RateLimiter::Prune(Shard& s, Clock::time_point now) {
  // A bucket that has filled up again is the same as no bucket.
  std::erase_if(s.buckets, [&](const auto& kv) {
    double elapsed = std::chrono::duration<double>(now - kv.second.last).count();
    return kv.second.tokens + elapsed * rate_ >= burst_;
  });
  // Flooded with fresh keys: forget them all rather than grow without bound. The per-address
  // limit still holds each single sender back.
  if (s.buckets.size() >= maxPerShard_) s.buckets.clear();
}

}  // namespace velgrim::server
