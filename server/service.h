#pragma once
// What each address of the server answers, independent of the HTTP transport.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/geo.h"
#include "server/offers.h"
#include "server/rate_limit.h"
#include "server/storage.h"

namespace velgrim::server {

struct ServiceConfig {
  std::string prefix = "/";  // starts and ends with "/"
  std::string storeUrl;      // where Others/ChangeLink.php?index=0 sends the browser; empty: none
  int64_t maxScore = 10'000'000;
  double addressPerSecond = 50, addressBurst = 200;     // every request, per client address
  double devicePerSecond = 0.5, deviceBurst = 10;       // score posts, per device id
  std::optional<int64_t> fixedDay;                      // pins the offers' date (day number)
  // Boards are read far more often than they change: a board is answered from memory for this
  // long, unless this server accepted a post since. 0 turns it off.
  std::chrono::milliseconds boardCache{1000};
  std::function<int64_t()> nowMs;                       // wall clock in ms; defaults to the system clock
};

struct Request {
  std::string_view method;
  std::string_view target;  // path and query
  std::string_view contentType;
  std::string_view body;
  std::string_view remote;  // client address, for the per-address limit
};

struct Reply {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string location;     // redirect target
  std::string allow;        // for 405
  std::string cacheControl;
  std::string note;         // short reason for the request log; never a secret or a body
};

// Form fields of the score post, as the game sends them, plus our "secret".
inline constexpr std::string_view kSecretField = "secret";

class Service {
 public:
  Service(ServiceConfig config, Storage& storage, std::vector<MissionOffer> missions,
          std::vector<ChallengeOffer> challenges, CountryTable countries, std::vector<uint8_t> icon);

  // Thread-safe; never throws.
  Reply Handle(const Request& req);

  void SetDraining(bool d) { draining_ = d; }
  const ServiceConfig& config() const { return config_; }

 private:
  Reply Route(const Request& req);
  Reply PostScore(const Request& req);
  Reply Board(const Request& req, int kind);
  Reply Offer(const Request& req, bool missions);
  Reply ChangeLink(std::string_view query);
  Reply PrivacyPolicy();
  Reply Geocode(std::string_view query);
  Reply Ready();
  int64_t Today() const;

  ServiceConfig config_;
  Storage& storage_;
  std::vector<MissionOffer> missions_;
  std::vector<ChallengeOffer> challenges_;
  CountryTable countries_;
  std::string icon_;
  RateLimiter perAddress_;
  RateLimiter perDevice_;
  std::atomic<bool> draining_{false};

  struct CachedBoard {
    std::string body;
    std::chrono::steady_clock::time_point until;
    uint64_t generation;
  };
  std::mutex cacheMutex_;
  std::unordered_map<std::string, CachedBoard> cache_;
  std::atomic<uint64_t> generation_{0};  // counts accepted posts
};

// The refusal body: "Refused: " + reason, never with ";" or a line break, so no client can
// mistake it for "Done", a board row or an offer.
Reply Refuse(int status, std::string reason);

}  // namespace velgrim::server
