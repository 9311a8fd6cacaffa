/*
 * Adds an "economy" object to the game state's JSON text, gathered from the live hero, the shop
 * and mystery box pages and the rewarded video counts. It reads these through globals and the
 * current screen stack, not through the world it is given. A source that is absent leaves its
 * entry empty, so the same top-level keys are written whatever is open.
 */
#include "game/economy/economy_dump.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/ui/text.h"
#include "game/economy/page_open_mystery_box.h"
#include "game/economy/page_shop_items.h"
#include "game/economy/shop_rows.h"
#include "game/runner/hero_controller.h"
#include "game/services/sponsor_card_ads.h"
#include "game/state/modules.h"
#include "game/track/track_content.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {

std::string WithEconomyFacts(const std::string& stateJson, const vg::World&) {
  using Json = nlohmann::ordered_json;
  // With exceptions off, bad JSON comes back as a discarded value, which is no object, so the
  // caller gets its text back unchanged.
  Json j = Json::parse(stateJson, nullptr, false);
  if (!j.is_object()) return stateJson;
  Json e = Json::object();

  std::string hero, board;
  if (Modules::mainCharacter)
    if (auto* h = Modules::mainCharacter->GetComponent<HeroController>()) {
      hero = h->idHero;
      // Cuts the five letters of "Board" off the object's name: "BoardRed" gives "Red". Other
      // names leave board empty.
      if (h->mySkis && h->mySkis->name.rfind("Board", 0) == 0) board = h->mySkis->name.substr(5);
    }
  e["heroInRun"] = hero;
  e["boardInRun"] = board;

  const ScreenStack* screens = ScreenStack::Current();
  Json notes = Json::object();
  Json seconds = Json::object();
  if (const auto* shop = screens ? screens->Find<PageShopItems>("Shop") : nullptr) {
    for (const BuyItemRow* row : shop->listSingleItems)
      if (row->textNote) notes[row->gameObject()->name] = row->textNote->text();
    // A note that is not an error is written as empty text, so the row still appears.
    for (const UpgradeRow* row : shop->listUpgrades)
      if (row->textNote) notes[row->gameObject()->name] = row->showingError() ? row->textNote->text() : std::string();
    for (int k = 0; k < kItemKindCount; ++k) {
      const float s = shop->firstPowerUpSeconds(static_cast<TypeItems>(k));
      // A negative answer leaves the kind out. The rest are rounded to thousandths: 2.3456 becomes
      // 2.346.
      if (s >= 0) seconds[ItemKindName(static_cast<TypeItems>(k))] = std::nearbyint(s * 1000) / 1000;
    }
  }
  e["shopNotes"] = notes;

  Json box = Json::object();
  if (const auto* page = screens ? screens->Find<PageOpenMysteryBox>("MysteryBox") : nullptr) {
    box["opened"] = page->opened();
    box["lastKind"] = page->opened() > 0 ? BalanceName(page->lastReward().kind) : "";
    box["lastAmount"] = page->lastReward().amount;
  }
  e["mysteryBox"] = box;

  Json ads = Json::object();
  if (const SponsorCardAds* desk = DesktopAds()) {
    ads["shown"] = desk->rewardedShown();
    ads["completed"] = desk->rewardedCompleted();
    ads["closedEarly"] = desk->rewardedClosedEarly();
    ads["showing"] = desk->showing();
  }
  e["rewardedVideos"] = ads;
  e["powerUpSeconds"] = seconds;
  j["economy"] = e;
  // The replace handler puts a substitute character for invalid UTF-8, where the default would
  // throw.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace velgrim
