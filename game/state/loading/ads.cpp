/*
 * Holds the process's one advertising service, created on first use. Setting another destroys the
 * old one, so a reference from Ads() must not be kept across SetAdService; null is ignored.
 */
#include "game/state/loading/ads.h"

#include "game/services/sponsor_card_ads.h"

namespace velgrim {

namespace {
std::unique_ptr<AdService>& Slot() {
  static std::unique_ptr<AdService> service = std::make_unique<SponsorCardAds>();
  return service;
}
}  // namespace

AdService& Ads() { return *Slot(); }
void SetAdService(std::unique_ptr<AdService> service) {
  if (service) Slot() = std::move(service);
}

}  // namespace velgrim
