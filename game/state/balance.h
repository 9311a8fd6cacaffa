#pragma once
// What the player owns and spends (game/state/wallet.h). The first five are also the reward
// kinds of the mystery box, missions, challenges and the bonus road's boxes, numbered as their
// stored offers number them.
namespace velgrim {

enum class Balance : int { coins = 0, keys = 1, hoverboards = 2, headStarts = 3, scoreBoosters = 4, mysteryBoxes = 5 };
inline constexpr int kRewardKindCount = 5;
inline constexpr int kBalanceCount = 6;

// "coins", "keys", "hoverboards", "headStarts", "scoreBoosters", "mysteryBoxes" (tuning files).
const char* BalanceName(Balance b);

}  // namespace velgrim
