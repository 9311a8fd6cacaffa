#pragma once
// The advertising service as the game sees it. The game only initialises it at start-up,
// asks for an interstitial at every game over and offers rewarded videos; it never waits for
// an advert. Our own LocalAds stands behind the interface until a real network replaces it
// (SetAdService), and shows nothing.
#include <functional>
#include <memory>

namespace velgrim {

class AdService {
 public:
  virtual ~AdService() = default;
  virtual void Initialize() = 0;
  virtual bool initialized() const = 0;
  // Shows a full-screen advert if one is ready; returns at once either way.
  virtual void RequestInterstitial() = 0;
  // Plays a rewarded video; done(true) once it was watched to the end, done(false) if none.
  virtual void ShowRewardedVideo(std::function<void(bool watched)> done) = 0;
};

// No network: nothing is ever shown, and a rewarded video counts as watched at once, so
// the rewards the game offers for one stay reachable.
class LocalAds : public AdService {
 public:
  void Initialize() override { initialized_ = true; }
  bool initialized() const override { return initialized_; }
  void RequestInterstitial() override { ++interstitialRequests_; }
  void ShowRewardedVideo(std::function<void(bool)> done) override {
    ++rewardedShown_;
    if (done) done(initialized_);
  }
  int interstitialRequests() const { return interstitialRequests_; }
  int rewardedShown() const { return rewardedShown_; }

 private:
  bool initialized_ = false;
  int interstitialRequests_ = 0;
  int rewardedShown_ = 0;
};

// The process's service (LocalAds unless another was set).
AdService& Ads();
void SetAdService(std::unique_ptr<AdService> service);

}  // namespace velgrim
