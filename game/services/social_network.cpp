/*
 * Holds the installed social network adapter, builds and takes apart graph addresses, and reads
 * JSON replies. The offline adapter turns each request that has a result step into a queued error
 * answer, which Pump delivers, so callers follow the same asynchronous path as with a working
 * network.
 */
#include "game/services/social_network.h"

#include <nlohmann/json.hpp>

namespace velgrim {

namespace graph {
std::string UserScores(const std::string& userId) { return "/" + userId + "/scores"; }
std::string FriendPicture(const std::string& friendId) { return "/" + friendId + "/picture?g&width=128&height=128"; }
std::string PictureAddress(const std::string& userId) {
  const std::string base = SocialNetwork().GraphAddress();
  // The text "Null" counts as no id, so the result of a failed lookup can be passed in again and
  // stays "Null".
  if (base.empty() || userId.empty() || userId == "Null") return "Null";
  return base + FriendPicture(userId);
}
std::string PathUnderGraph(const std::string& address) {
  const std::string base = SocialNetwork().GraphAddress();
  // The slash check keeps a longer name from matching. With the base "B/graph",
  // "B/graph/7/picture" gives "/7/picture", "B/graphs/7" is refused, and "B/graph/" is too short
  // because nothing follows the slash.
  if (base.empty() || address.size() <= base.size() + 1 || address.compare(0, base.size(), base) != 0 ||
      address[base.size()] != '/')
    return {};
  return address.substr(base.size());
}
}  // namespace graph

// IsInitialized() is true as soon as this returns, but onReady waits for the next Pump.
void OfflineSocialNetwork::Init(std::function<void()> onReady) {
  initialized_ = true;
  if (onReady) queue_.push_back(std::move(onReady));
}

void OfflineSocialNetwork::LogInWithReadPermissions(const std::vector<std::string>&,
                                                    std::function<void(const LoginResult&)> onResult) {
  if (!onResult) return;
  queue_.push_back([fn = std::move(onResult)] { fn(LoginResult{kOfflineError, false}); });
}

void OfflineSocialNetwork::LogInWithPublishPermissions(const std::vector<std::string>&,
                                                       std::function<void(const LoginResult&)> onResult) {
  if (!onResult) return;
  queue_.push_back([fn = std::move(onResult)] { fn(LoginResult{kOfflineError, false}); });
}

void OfflineSocialNetwork::GraphRequest(const std::string&, GraphMethod, const GraphForm&,
                                        std::function<void(const GraphResult&)> onResult) {
  if (!onResult) return;
  queue_.push_back([fn = std::move(onResult)] {
    GraphResult r;
    r.error = kOfflineError;
    fn(r);
  });
}

void OfflineSocialNetwork::ShareLink(const ShareContent&, std::function<void(const ShareResult&)> onResult) {
  if (!onResult) return;
  queue_.push_back([fn = std::move(onResult)] { fn(ShareResult{kOfflineError, false}); });
}

void OfflineSocialNetwork::AppRequest(const AppRequestContent&,
                                      std::function<void(const AppRequestResult&)> onResult) {
  if (!onResult) return;
  queue_.push_back([fn = std::move(onResult)] { fn(AppRequestResult{kOfflineError, false, {}}); });
}

void OfflineSocialNetwork::Pump() {
  // Steps queued by a step run at the next pump, as an SDK's would.
  running_.clear();
  // Swapping leaves queue_ empty for steps that make new requests; pushing into the vector being
  // looped over could move its elements.
  running_.swap(queue_);
  for (auto& step : running_) step();
  running_.clear();
}

namespace {
std::unique_ptr<SocialNetworkService>& Slot() {
  static std::unique_ptr<SocialNetworkService> service = std::make_unique<OfflineSocialNetwork>();
  return service;
}
}  // namespace

SocialNetworkService& SocialNetwork() { return *Slot(); }

// Steps still queued in the old adapter are dropped with it, so their callers get no answer.
void InstallSocialNetwork(std::unique_ptr<SocialNetworkService> service) {
  Slot() = service ? std::move(service) : std::make_unique<OfflineSocialNetwork>();
}

bool ReadGraphJson(const std::string& rawText, nlohmann::json& out) {
  // The last argument turns parse exceptions off, and bad text yields a discarded value instead.
  // Parsing into a local leaves out as it was on failure. Any valid JSON passes, even a bare
  // number, so callers must check the shape themselves.
  nlohmann::json parsed = nlohmann::json::parse(rawText, nullptr, false);
  if (parsed.is_discarded()) return false;
  out = std::move(parsed);
  return true;
}

}  // namespace velgrim
