#pragma once
// The wallet: coins, keys, hoverboards, head starts, score boosters and mystery boxes change
// only here. Every change is held to the balance's range, saved before it returns (one
// logical save: inside a ProfileSaveScope it goes with the scope's other saves) and told to
// the scene as events::BalanceChanged.
//
//   if (Wallet::Spend(Balance::keys, price)) ...   // refused, and nothing saved, when short
//   Wallet::Grant(Balance::coins, Modules::coinPlayer);
//
// Caps: hoverboards, head starts and score boosters at the record's maxHoverboard,
// maxHeadstart and maxScorebooster (run tuning); coins, keys and boxes at the largest int, so
// no sum can overflow.
#include "game/state/balance.h"

namespace velgrim {

class Wallet {
 public:
  // Adds amount (above 0), up to the cap. True when the balance grew.
  static bool Grant(Balance balance, int amount);
  // Takes amount (above 0) when the balance holds it. False, with nothing changed and nothing
  // saved, when it does not.
  static bool Spend(Balance balance, int amount);
  static int Amount(Balance balance);
  static int Cap(Balance balance);
};

}  // namespace velgrim
