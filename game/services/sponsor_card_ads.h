#pragma once
// The desktop's advertising service, honest about what it is: no advertising network stands
// behind it. A rewarded video is a full-screen sponsor card (the game's own) with a countdown
// of `seconds` on real time and a close button; closing it before the countdown ends means
// "not completed" and pays nothing, closing it after means "watched". Interstitials are only
// counted: the desktop shows none between runs. A real SDK replaces it behind AdService.
//
// The card goes on a canvas of its own above every page and dialog of the world that runs;
// the back key closes it like its button (ButtonSponsorClose). Tests skip the wait by
// stepping their world, never by sleeping.
#include <functional>

#include "game/state/loading/ads.h"

namespace vg {
class Object;
}

namespace velgrim {

class SponsorCardAds : public AdService {
 public:
  // Real-time seconds the card must stay up to count as watched.
  float seconds = 5;

  ~SponsorCardAds() override;
  void Initialize() override { initialized_ = true; }
  bool initialized() const override { return initialized_; }
  void RequestInterstitial() override { ++interstitialRequests_; }
  // Before Initialize, without a running world, or while a card is already up: done(false)
  // at once and nothing is shown.
  void ShowRewardedVideo(std::function<void(bool watched)> done) override;

  // The card now up (its root object), or null.
  vg::Object* card() const;
  bool showing() const { return card() != nullptr; }
  // Closes the card now, as its close button does.
  void Close();

  int interstitialRequests() const { return interstitialRequests_; }
  int rewardedShown() const { return rewardedShown_; }
  int rewardedCompleted() const { return rewardedCompleted_; }
  int rewardedClosedEarly() const { return rewardedShown_ - rewardedCompleted_ - (showing() ? 1 : 0); }

 private:
  friend class SponsorCard;
  void Finished(bool watched);
  bool initialized_ = false;
  int interstitialRequests_ = 0;
  int rewardedShown_ = 0;
  int rewardedCompleted_ = 0;
  class SponsorCard* card_ = nullptr;
};

// The desktop's service when it is the one set, else null (the state dump, tests).
SponsorCardAds* DesktopAds();

}  // namespace velgrim
