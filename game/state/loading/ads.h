#pragma once
// The advertising service as the game sees it. The game only initialises it at start-up,
// asks for an interstitial at every game over and offers rewarded videos; it never waits for
// an advert. A real advertising SDK stands behind this interface on a phone (SetAdService);
// on the desktop the sponsor card (game/services/sponsor_card_ads.h) does.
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
  // Plays a rewarded video and returns at once; done(true) later, once it was watched to the
  // end, or done(false) when it was closed early or none could be shown. done is called once.
  virtual void ShowRewardedVideo(std::function<void(bool watched)> done) = 0;
};

// The process's service (the desktop's sponsor card unless another was set).
AdService& Ads();
void SetAdService(std::unique_ptr<AdService> service);

}  // namespace velgrim
