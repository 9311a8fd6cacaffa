#pragma once
// Token buckets per key (client address, device id). Thread-safe; memory stays bounded.
#include <array>
#include <cstdint>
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
  // Buckets are kept under a 64-bit hash of the key: small nodes and no copy of the key. Two
  // keys sharing a hash share a budget, which nobody can aim for without knowing the other key
  // (a device's includes its secret's hash).
  struct Shard {
    std::mutex mutex;
    std::unordered_map<uint64_t, Bucket> buckets;
  };
  void Prune(Shard& s, Clock::time_point now);

  double rate_, burst_;
  size_t maxPerShard_;
  std::array<Shard, 16> shards_;
};

}  // namespace velgrim::server
