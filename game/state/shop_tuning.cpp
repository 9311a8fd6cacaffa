/*
 * Turns the shop tuning file into one ShopTuning, section by section, through a tuning::Reader
 * that throws at the first bad entry, so a caller gets a complete table or none. GameShopTuning
 * keeps the first successful load until the program ends, so later edits to the file need a
 * restart.
 */
#include "game/state/shop_tuning.h"

#include "game/state/tuning_reader.h"

namespace velgrim {

std::string ShopTuningFile() { return tuning::TuningFile("shop.json"); }

ShopTuning LoadShopTuning(const std::string& file) {
  using tuning::json;
  const tuning::Reader r("shop tuning", file);
  const json root = r.Root();

  ShopTuning t;
  {
    const char* n = "consumables";
    const json& s = r.Section(root, n);
    t.priceHoverboard = r.Count(s, n, "hoverboard", 1);
    t.priceMysteryBox = r.Count(s, n, "mysteryBox", 1);
    t.priceHeadStart = r.Count(s, n, "headStart", 1);
    t.priceScoreBooster = r.Count(s, n, "scoreBooster", 1);
  }
  {
    const char* n = "upgrades";
    const json& s = r.Section(root, n);
    t.upgradeFirstPrice = r.Count(s, n, "firstPrice", 1);
    t.upgradeGrowth = r.Count(s, n, "growth", 1);
    t.upgradeHighestPrice = r.Count(s, n, "highestPrice", 1);
    // Equal prices pass; every level then costs the same.
    if (t.upgradeHighestPrice < t.upgradeFirstPrice) r.Fail(n, "\"highestPrice\" must not be below \"firstPrice\"");
  }
  {
    const char* n = "mysteryBox";
    const json& s = r.Section(root, n);
    t.coinPackageStep = r.Count(s, n, "coinPackageStep", 1);
    // A missing list becomes a null value and fails the array test below, because the const
    // operator[] must not be asked for an absent key.
    const json& rewards = s.contains("rewards") ? s["rewards"] : json();
    if (!rewards.is_array() || rewards.size() != kRewardKindCount)
      r.Fail(n, "\"rewards\" must list the " + std::to_string(kRewardKindCount) + " reward kinds");
    bool seen[kRewardKindCount] = {};
    int total = 0;
    for (const json& e : rewards) {
      if (!e.is_object()) r.Fail(n, "each reward must be an object");
      MysteryBoxReward reward;
      reward.kind = r.RewardKind(n, r.Need<std::string>(e, n, "kind"));
      // RewardKind returns only kinds below kRewardKindCount, so the index fits. With the size
      // check above, refusing duplicates means no kind can be absent.
      bool& once = seen[static_cast<int>(reward.kind)];
      if (once) r.Fail(n, std::string("\"") + BalanceName(reward.kind) + "\" is listed twice");
      once = true;
      reward.chance = r.Count(e, n, "chance", 0);
      reward.amount = r.Range(e, n, "amount");
      // Range has already refused a high end below the low one, so this covers both ends.
      if (reward.amount.x < 1) r.Fail(n, "an \"amount\" must start at 1 or more");
      total += reward.chance;
      t.mysteryBox.push_back(reward);
    }
    if (total != 100) r.Fail(n, "the chances must add up to 100, not " + std::to_string(total));
  }
  {
    const char* n = "freeRewards";
    const json& s = r.Section(root, n);
    t.freeKeysWaitSeconds = r.Count(s, n, "keysWaitSeconds", 1);
    t.freeHoverboardsWaitSeconds = r.Count(s, n, "hoverboardsWaitSeconds", 1);
  }
  return t;
}

const ShopTuning& GameShopTuning() {
  // If loading throws, the static stays uninitialised and the next call reads the file again.
  static const ShopTuning tuning = LoadShopTuning(ShopTuningFile());
  return tuning;
}

}  // namespace velgrim
