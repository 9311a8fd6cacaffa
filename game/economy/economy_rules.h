#pragma once
// The rules of the economy, apart from the pages that show them: what the shop's consumables
// and upgrades cost and when a purchase is refused, buying and choosing characters and boards,
// what a mystery box pays, and the free rewards' waits and payments.
//
// Every balance changes through the wallet, and what a purchase changes is saved as one
// before the call returns; a purchase refused changes and saves nothing.
#include <string>

#include "engine/core/random.h"
#include "engine/device/device.h"
#include "game/state/balance.h"

namespace velgrim {

struct MysteryBoxReward;

// The consumables of the buy-items panel, by the code their rows carry.
enum class ShopItem { hoverboard = 2, mysteryBox = 3, headStart = 4, scoreBooster = 5 };
// The upgrades, by the code their rows carry.
enum class Upgrade { jetpack = 0, sneaker = 1, magnet = 2, multiplier = 3, hoverbike = 4, hoverboard = 5 };
inline constexpr int kUpgradeCount = 6;

enum class Purchase {
  bought,
  notEnoughCoins,  // checked first: a full stock with too few coins reports this
  atCap,           // the stock is at its cap, or the upgrade at its highest level
};

// A character or board picked on the characters page.
enum class Choice {
  selected,        // owned: now in use
  bought,          // paid, owned and in use
  notEnoughCoins,  // nothing changed
  unknown,         // no such code: nothing changed
};

struct BoxReward {
  Balance kind = Balance::coins;
  int amount = 0;
};

class Economy {
 public:
  // ---- The shop -----------------------------------------------------------------------------
  static int Price(ShopItem item);
  // The balance a consumable goes to (a mystery box waits among the boxes to open).
  static Balance BalanceOf(ShopItem item);
  // One of the item for its price. A mystery box bought waits among the boxes to open, for
  // the box page that opens at once.
  static Purchase Buy(ShopItem item);

  static int& Level(Upgrade upgrade);
  // What the level after `level` costs: the first price doubling with every level bought, held
  // to the highest price.
  static int UpgradePrice(int level);
  static Purchase BuyLevel(Upgrade upgrade);

  // ---- Characters and boards --------------------------------------------------------------
  static bool OwnsHero(const std::string& code);
  static bool OwnsBoard(const std::string& code);
  // An owned one is selected; another is bought for its price and selected.
  static Choice ChooseHero(const std::string& code);
  static Choice ChooseBoard(const std::string& code);

  // ---- Mystery boxes ----------------------------------------------------------------------
  // The entry of the box table a roll 0..99 picks: the chances walked in order.
  static const MysteryBoxReward& RewardForRoll(int roll);
  // The reward of one box: a roll 0..99 walks the table's chances, then a whole amount is drawn
  // from the reward's range (halves to even); coin packages are whole packages, at least one.
  static BoxReward DrawBoxReward(vg::Pcg32& random);
  // A drawn coin amount as a coin package.
  static int CoinPackage(int drawn);
  // Opens one waiting box (or a box outside the stock when none waits): draws its reward and
  // pays it (up to the caps: what is above them is lost), all saved as one.
  static BoxReward OpenBox(vg::Pcg32& random);

  // ---- Free rewards -----------------------------------------------------------------------
  // Seconds since the stamp saved under `stamp` ("GetKey", "GetSkis"), by the device clock;
  // negative when the clock is now earlier than the stamp.
  static int64_t SecondsSinceClaim(const std::string& stamp);
  // Pays what Modules::itemBonusViewAds names: "Key" keys from numberKeyBonus, "Skis"
  // hoverboards from numberSkisBonus (up to the cap); anything else pays nothing here.
  static void RewardKeysSkis(vg::Pcg32& random);
};

}  // namespace velgrim
