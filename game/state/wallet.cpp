/*
 * Maps each balance to an int field of Modules and guards its changes. Grant and Spend test the
 * amount and the limit first, then pass the final value to Change, which writes the field, saves
 * it and publishes the event, in that order, so listeners see the new balance.
 */
#include "game/state/wallet.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "game/core/game_events.h"
#include "game/state/modules.h"
#include "game/state/profile.h"

namespace velgrim {

namespace {

int& Field(Balance b) {
  switch (b) {
    case Balance::coins: return Modules::totalCoin;
    case Balance::keys: return Modules::totalKey;
    case Balance::hoverboards: return Modules::totalSkis;
    case Balance::headStarts: return Modules::totalHeadStart;
    case Balance::scoreBoosters: return Modules::totalScoreBooster;
    case Balance::mysteryBoxes: break;
  }
  return Modules::mysteryBoxesToOpen;
}

void Change(Balance b, int to) {
  int& field = Field(b);
  // Taken before the write, as field refers to the live value: spending 20 of 50 publishes 30 and
  // -20.
  const int change = to - field;
  field = to;
  SaveProfileFields({&field});
  Publish(events::BalanceChanged{b, to, change});
}

}  // namespace

const char* BalanceName(Balance b) {
  switch (b) {
    case Balance::coins: return "coins";
    case Balance::keys: return "keys";
    case Balance::hoverboards: return "hoverboards";
    case Balance::headStarts: return "headStarts";
    case Balance::scoreBoosters: return "scoreBoosters";
    case Balance::mysteryBoxes: return "mysteryBoxes";
  }
  return "";
}

int Wallet::Cap(Balance b) {
  switch (b) {
    case Balance::hoverboards: return Modules::maxHoverboard;
    case Balance::headStarts: return Modules::maxHeadstart;
    case Balance::scoreBoosters: return Modules::maxScorebooster;
    default: return INT_MAX;
  }
}

int Wallet::Amount(Balance b) { return Field(b); }

bool Wallet::Grant(Balance b, int amount) {
  if (amount <= 0) return false;
  // Added in 64 bits, since a balance near INT_MAX plus the amount would overflow an int before
  // the cap applies.
  const int64_t sum = int64_t{Field(b)} + amount;
  const int to = static_cast<int>(std::min<int64_t>(sum, Cap(b)));
  // With a cap of 10, 8 plus 5 gives 10 and true, while a balance already at 12 is refused, not
  // cut to 10.
  if (to <= Field(b)) return false;
  Change(b, to);
  return true;
}

bool Wallet::Spend(Balance b, int amount) {
  if (amount <= 0 || Field(b) < amount) return false;
  Change(b, Field(b) - amount);
  return true;
}

}  // namespace velgrim
