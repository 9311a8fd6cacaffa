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
#include "server/friends.h"
#include "server/graph.h"
#include "server/offers.h"
#include "server/rate_limit.h"
#include "server/service_types.h"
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
  // The friends service: how long a login's token lasts, and what uploaded pictures may be.
  int64_t tokenTtlSeconds = 30 * 24 * 3600;
  PictureLimits pictures;
};

// Form fields of the score post, as the game sends them, plus our "secret".
inline constexpr std::string_view kSecretField = "secret";

enum class BoardKind { kWorld, kCountry, kRace };

struct BoardQuery {
  BoardKind kind = BoardKind::kWorld;
  int limit = 30;
  std::string country;  // for kCountry
};

// What a request still needs once everything that costs nothing is done.
struct Work {
  enum class Kind { kReply, kPost, kBoard, kReady, kGraph };
  Kind kind = Kind::kReply;
  Reply reply;      // kReply: the answer
  PlayerPost post;  // kPost: a checked post for the store's writer
  BoardQuery board; // kBoard: a board that is not in memory
  GraphCall graph;  // kGraph: a friends-service call, for a reading thread
  // kReply with a board whose time in memory is up: read `board` afresh for those after it
  // (ReadBoard), the answer needs nobody waiting for that.
  bool refresh = false;
};

class Service {
 public:
  Service(ServiceConfig config, Storage& storage, std::vector<MissionOffer> missions,
          std::vector<ChallengeOffer> challenges, CountryTable countries, std::vector<uint8_t> icon);

  // Never blocks and never throws, so the I/O threads call it: refusals, offers, the picture,
  // the country lookup and boards held in memory are answered here.
  Work Prepare(const Request& req);
  // Hands a post to the store's writer; `done` runs on the writer's thread once the post's batch
  // has committed (or failed). Never throws.
  void Post(PlayerPost post, std::function<void(Reply)> done);
  // These block on the store; never throw.
  Reply ReadBoard(const BoardQuery& query);
  Reply Ready();
  Reply RunGraph(const GraphCall& call);

  // Whether the request at `target` may carry an upload (a larger body than a form).
  bool IsUpload(std::string_view target) const;
  // Whether `target` is a friends-service address (its refusals are JSON).
  bool IsGraph(std::string_view target) const;

  // All of it in one call, waiting for the store (tools and tests). Thread-safe; never throws.
  Reply Handle(const Request& req);

  void SetDraining(bool d) { draining_ = d; }
  const ServiceConfig& config() const { return config_; }

 private:
  Work Route(const Request& req);
  Work PostScore(const Request& req);
  Work Board(const Request& req, BoardKind kind);
  Work Graph(const Request& req, std::string_view path, std::string_view query);
  Reply Offer(const Request& req, bool missions);
  Reply ChangeLink(std::string_view query);
  Reply PrivacyPolicy();
  Reply Geocode(std::string_view query);
  int64_t Today() const;

  ServiceConfig config_;
  Storage& storage_;
  std::vector<MissionOffer> missions_;
  std::vector<ChallengeOffer> challenges_;
  CountryTable countries_;
  std::string icon_;
  RateLimiter perAddress_;
  RateLimiter perDevice_;
  FriendsService friends_;
  std::atomic<bool> draining_{false};

  struct CachedBoard {
    std::string body;
    std::chrono::steady_clock::time_point until;
    uint64_t generation;
    bool refreshing = false;  // one reader is already reading it afresh
  };
  std::mutex cacheMutex_;
  std::unordered_map<uint32_t, CachedBoard> cache_;
  std::atomic<uint64_t> generation_{0};  // counts accepted posts
};

// The refusal body: "Refused: " + reason, never with ";" or a line break, so no client can
// mistake it for "Done", a board row or an offer.
Reply Refuse(int status, std::string reason);

}  // namespace velgrim::server
