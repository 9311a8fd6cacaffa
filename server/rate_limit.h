#pragma once
// Token buckets per key (client address, device id). Thread-safe; memory stays bounded.
#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velgrim::server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // `perSecond` <= 0 turns the limiter off.
  RateLimiter(double perSecond, double burst, size_t maxKeys = 200000);

  // Takes one token from the key's bucket; false when it is empty.
  bool Allow(std::string_view key, Clock::time_point now = Clock::now());
  bool enabled() const { return rate_ > 0; }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  // Looked up by string_view, so a known key costs no allocation.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket, Hash, std::equal_to<>> buckets;
  };
  void Prune(Shard& s, Clock::time_point now);

  double rate_, burst_;
  size_t maxPerShard_;
  std::array<Shard, 16> shards_;
};

}  // namespace velgrim::server
