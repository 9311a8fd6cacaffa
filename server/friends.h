#pragma once
// The friends service behind the graph addresses: accounts proven by the device secret, tokens,
// names, pictures, friendship by invitation, scores, shares, app requests and photos. Runs on
// the reading threads: it blocks on the store (reads on a reading connection, writes through the
// store's writer, waiting for the commit) and decodes pictures.
#include <cstdint>
#include <functional>

#include "server/graph.h"
#include "server/picture.h"
#include "server/rate_limit.h"
#include "server/storage.h"

namespace velgrim::server {

struct FriendsConfig {
  int64_t tokenTtlSeconds = 30 * 24 * 3600;
  PictureLimits pictures;
  double writesPerSecond = 0.5, writeBurst = 10;  // per account (logins: per device and secret)
  std::function<int64_t()> nowMs;                 // wall clock in ms
};

class FriendsService {
 public:
  FriendsService(FriendsConfig config, Storage& storage);
  // Never throws.
  Reply Run(const GraphCall& call);

 private:
  Reply Dispatch(const GraphCall& call);
  Reply Login(const GraphCall& call);
  Reply Authed(const GraphCall& call, const std::string& account);

  FriendsConfig config_;
  Storage& storage_;
  RateLimiter writes_;
};

// How many friends an account may have, and open requests it may have sent.
inline constexpr int64_t kMaxFriends = 1000;
inline constexpr int64_t kMaxOpenRequests = 100;
inline constexpr int kTokensKept = 5;
inline constexpr int kPhotosKept = 10;
inline constexpr int kRecordsKept = 100;  // shares and app requests per account
inline constexpr uint32_t kPictureSide = 128;

}  // namespace velgrim::server
