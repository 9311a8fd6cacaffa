/*
 * Applies the shop's purchases, upgrade levels, hero and board choices, mystery box draws and free
 * rewards to the balances and the saved profile. Prices and chances come from the shop tuning and
 * the character catalog. Coins and stock go through Wallet, while upgrade levels, owned lists and
 * the codes in use live in Modules. A purchase first runs its checks and returns a refusal, and
 * only then opens a ProfileSaveScope around the spending and what it pays for, so that order has
 * to stay in any new purchase.
 */
#include "game/economy/economy_rules.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "game/runner/character_data.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/state/shop_tuning.h"
#include "game/state/wallet.h"

namespace velgrim {

namespace {

// Halves go to the even neighbour, as everywhere in the game (the default rounding mode).
int RoundEven(float v) {
  // Clamped while still a double, because casting a value outside int's range is undefined. 2.5
  // gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(static_cast<double>(v));
  return static_cast<int>(std::clamp(r, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

bool Owns(const StringList& list, const std::string& code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

// Buys (for `price` coins) or selects the code, in `use` and `owned`, saved together.
Choice Choose(const std::string& code, bool known, float price, std::string& use, StringList& owned) {
  if (!known) return Choice::unknown;
  // Ownership is looked at before coins, so choosing an owned entry again costs nothing and works
  // with an empty wallet.
  if (Owns(owned, code)) {
    use = code;
    SaveProfile(use);
    return Choice::selected;
  }
  const int coins = RoundEven(price);
  if (Wallet::Amount(Balance::coins) < coins) return Choice::notEnoughCoins;
  ProfileSaveScope save;
  // A price that rounds to 0 leaves the wallet alone; the entry is still added to the owned list
  // and saved.
  if (coins > 0) Wallet::Spend(Balance::coins, coins);
  owned.push_back(code);
  use = code;
  SaveProfile(owned, use);
  return Choice::bought;
}

}  // namespace

// ---- The shop ---------------------------------------------------------------------------------

int Economy::Price(ShopItem item) {
  const ShopTuning& t = GameShopTuning();
  switch (item) {
    case ShopItem::hoverboard: return t.priceHoverboard;
    case ShopItem::mysteryBox: return t.priceMysteryBox;
    case ShopItem::headStart: return t.priceHeadStart;
    case ShopItem::scoreBooster: return t.priceScoreBooster;
  }
  // Reached only by a value outside the enum; the highest int price makes Buy refuse it for any
  // smaller coin balance.
  return INT_MAX;
}

Balance Economy::BalanceOf(ShopItem item) {
  switch (item) {
    case ShopItem::hoverboard: return Balance::hoverboards;
    case ShopItem::headStart: return Balance::headStarts;
    case ShopItem::scoreBooster: return Balance::scoreBoosters;
    // Falls out to the return below, which also answers for values outside the enum.
    case ShopItem::mysteryBox: break;
  }
  return Balance::mysteryBoxes;
}

Purchase Economy::Buy(ShopItem item) {
  const int price = Price(item);
  const Balance balance = BalanceOf(item);
  if (Wallet::Amount(Balance::coins) < price) return Purchase::notEnoughCoins;
  // A full stock is refused before any coins go, since what is granted above a cap is lost.
  if (Wallet::Amount(balance) >= Wallet::Cap(balance)) return Purchase::atCap;
  ProfileSaveScope save;
  Wallet::Spend(Balance::coins, price);
  Wallet::Grant(balance, 1);
  return Purchase::bought;
}

// Returns the Modules field itself and not a copy, so BuyLevel's increment through the reference
// changes the real level.
int& Economy::Level(Upgrade upgrade) {
  switch (upgrade) {
    case Upgrade::jetpack: return Modules::levelUpgradeRocket;
    case Upgrade::sneaker: return Modules::levelUpgradePower;
    case Upgrade::magnet: return Modules::levelUpgradeMagnet;
    case Upgrade::multiplier: return Modules::levelUpgradeXPoint;
    case Upgrade::hoverbike: return Modules::levelUpgradeCable;
    case Upgrade::hoverboard: break;
  }
  return Modules::levelUpgradeSkis;
}

int Economy::UpgradePrice(int level) {
  const ShopTuning& t = GameShopTuning();
  int64_t price = t.upgradeFirstPrice;
  // Stops multiplying once the highest price is reached, which keeps high levels from running on
  // towards overflow. With a first price of 500, growth 2 and a highest price of 3000, level 3
  // goes 500, 1000, 2000, 4000 and returns 3000. Level 0 costs the first price.
  for (int i = 0; i < level && price < t.upgradeHighestPrice; ++i) price *= t.upgradeGrowth;
  return static_cast<int>(std::min<int64_t>(price, t.upgradeHighestPrice));
}

Purchase Economy::BuyLevel(Upgrade upgrade) {
  int& level = Level(upgrade);
  const int price = UpgradePrice(level);
  if (Wallet::Amount(Balance::coins) < price) return Purchase::notEnoughCoins;
  if (level >= Modules::maxLevelItem) return Purchase::atCap;
  ProfileSaveScope save;
  Wallet::Spend(Balance::coins, price);
  level += 1;
  SaveProfile(level);
  return Purchase::bought;
}

// ---- Characters and boards ----------------------------------------------------------------

bool Economy::OwnsHero(const std::string& code) { return Owns(Modules::listHeroUnlock, code); }
bool Economy::OwnsBoard(const std::string& code) { return Owns(Modules::listSkisUnlock, code); }

Choice Economy::ChooseHero(const std::string& code) {
  const CharacterData* hero = GameCharacters().FindCharacter(code);
  return Choose(code, hero != nullptr, hero ? hero->costHero : 0, Modules::codeHeroUse, Modules::listHeroUnlock);
}

Choice Economy::ChooseBoard(const std::string& code) {
  const BoardData* board = GameCharacters().FindBoard(code);
  return Choose(code, board != nullptr, board ? board->costSkis : 0, Modules::codeSkisUse, Modules::listSkisUnlock);
}

// ---- Mystery boxes ------------------------------------------------------------------------------

int Economy::CoinPackage(int drawn) {
  const int step = GameShopTuning().coinPackageStep;
  const int at = std::max(drawn, step);
  return RoundEven(static_cast<float>(at) / static_cast<float>(step)) * step;
}

const MysteryBoxReward& Economy::RewardForRoll(int roll) {
  const auto& table = GameShopTuning().mysteryBox;
  int below = 0;
  for (const MysteryBoxReward& r : table) {
    // Adds up the chances, so each entry owns the rolls from the sum before it up to its own sum,
    // exclusive. With chances 50, 30 and 20, roll 49 picks the first, 50 the second and 80 the
    // third. If the sum falls short of the roll, the last entry is returned, so the table must not
    // be empty.
    below += r.chance;
    if (roll < below) return r;
  }
  return table.back();
}

BoxReward Economy::DrawBoxReward(vg::Pcg32& random) {
  // Two numbers are taken from the generator, the roll and then the amount. Swapping or adding
  // draws changes the results a given seed produces.
  const MysteryBoxReward& pick = RewardForRoll(random.Range(0, 100));
  BoxReward reward{pick.kind, RoundEven(random.Range(pick.amount.x, pick.amount.y))};
  if (reward.kind == Balance::coins) reward.amount = CoinPackage(reward.amount);
  return reward;
}

BoxReward Economy::OpenBox(vg::Pcg32& random) {
  const BoxReward reward = DrawBoxReward(random);
  ProfileSaveScope save;
  Wallet::Grant(reward.kind, reward.amount);
  // A box opened with no stock still pays, so the spend is guarded to keep the balance from being
  // charged for a box that is not there.
  if (Wallet::Amount(Balance::mysteryBoxes) > 0) Wallet::Spend(Balance::mysteryBoxes, 1);
  Modules::totalMysteryBox = std::max(0, Modules::totalMysteryBox - 1);
  return reward;
}

// ---- Free rewards ---------------------------------------------------------------------------------

int64_t Economy::SecondsSinceClaim(const std::string& stamp) {
  return vg::ToUnixTime(vg::Device::Now()) - vg::ToUnixTime(Modules::LoadOldDateTime(stamp));
}

void Economy::RewardKeysSkis(vg::Pcg32& random) {
  const std::string& kind = Modules::itemBonusViewAds;
  if (kind == "Skis") {
    const vg::Vec2 r = Modules::numberSkisBonus;
    // Both ends are rounded to ints first, so this is the whole-number Range, whose upper end is
    // left out: ends 1 and 3 pay 1 or 2.
    Wallet::Grant(Balance::hoverboards, random.Range(RoundEven(r.x), RoundEven(r.y)));
  } else if (kind == "Key") {
    const vg::Vec2 r = Modules::numberKeyBonus;
    Wallet::Grant(Balance::keys, random.Range(RoundEven(r.x), RoundEven(r.y)));
  }
}

}  // namespace velgrim
