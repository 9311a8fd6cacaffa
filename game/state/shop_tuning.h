#pragma once
// What the economy costs and pays, as designers tune it: the shop's prices, the upgrade
// prices, the mystery box's reward table and the free rewards' waiting times. Read once from
// assets/tuning/shop.json beside the run's tuning (game/state/run_tuning.h); the caps on
// consumables and the seconds an upgrade level adds are run tuning.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "game/state/balance.h"
#include "game/state/run_tuning.h"

namespace velgrim {

struct MysteryBoxReward {
  Balance kind = Balance::coins;
  int chance = 0;     // percent; the table's chances add up to 100
  vg::Vec2 amount{};  // lowest and highest amount, both included
};

struct ShopTuning {
  // Coins for one of each consumable of the buy-items panel.
  int priceHoverboard = 0;
  int priceMysteryBox = 0;
  int priceHeadStart = 0;
  int priceScoreBooster = 0;

  // The next upgrade level costs upgradeFirstPrice x upgradeGrowth^(levels bought), at most
  // upgradeHighestPrice.
  int upgradeFirstPrice = 0;
  int upgradeGrowth = 0;
  int upgradeHighestPrice = 0;

  // In the order a roll walks them: each of the five reward kinds once.
  std::vector<MysteryBoxReward> mysteryBox;
  int coinPackageStep = 0;  // coin packages are whole multiples of it, at least one

  // Seconds since the last claim before a free reward may be claimed again.
  int freeKeysWaitSeconds = 0;
  int freeHoverboardsWaitSeconds = 0;
};

// assets/tuning/shop.json under $VELGRIM_ASSETS when set, else the build's asset folder.
std::string ShopTuningFile();
// Every value must be there and make sense; a TuningError names the file and the entry.
ShopTuning LoadShopTuning(const std::string& file);
// The game's shop tuning, read on first use from ShopTuningFile().
const ShopTuning& GameShopTuning();

}  // namespace velgrim
