#include "game/goals/goal_reply.h"

#include <array>

namespace velgrim {
namespace {

constexpr int kRewardKinds = 5;
constexpr size_t kMaxDigits = 9;  // every such number fits an int

// Splits at ";" into exactly N fields; false for any other count.
template <size_t N>
bool SplitExactly(std::string_view text, std::array<std::string_view, N>& out) {
  size_t start = 0;
  for (size_t i = 0; i < N; ++i) {
    const size_t semi = text.find(';', start);
    const bool last = i + 1 == N;
    if (last != (semi == std::string_view::npos)) return false;
    out[i] = text.substr(start, last ? std::string_view::npos : semi - start);
    start = semi + 1;
  }
  return true;
}

// Plain decimal digits, nothing else: no sign, no space, no line end.
std::optional<int> Number(std::string_view field) {
  if (field.empty() || field.size() > kMaxDigits) return std::nullopt;
  int value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<MissionOffer> ParseMissionText(std::string_view text, int tokenKinds) {
  std::array<std::string_view, 6> f;
  if (text.size() > kMaxGoalText || !SplitExactly(text, f)) return std::nullopt;
  const auto kind = Number(f[2]), tokens = Number(f[3]), reward = Number(f[4]), amount = Number(f[5]);
  if (!kind || !tokens || !reward || !amount) return std::nullopt;
  if (*kind >= tokenKinds || *tokens < 1 || *reward >= kRewardKinds) return std::nullopt;
  return MissionOffer{*kind, *tokens, *reward, *amount};
}

std::optional<ChallengeOffer> ParseChallengeText(std::string_view text, std::string_view letters) {
  std::array<std::string_view, 5> f;
  if (text.size() > kMaxGoalText || !SplitExactly(text, f)) return std::nullopt;
  const std::string_view word = f[2];
  if (word.empty() || word.size() > kMaxWordLetters) return std::nullopt;
  // A letter without a model would never lie on the track: the word could not be spelt.
  for (char c : word)
    if (letters.find(c) == std::string_view::npos) return std::nullopt;
  const size_t comma = f[4].find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto reward = Number(f[3]), lowest = Number(f[4].substr(0, comma)), highest = Number(f[4].substr(comma + 1));
  if (!reward || !lowest || !highest || *reward >= kRewardKinds || *highest < *lowest) return std::nullopt;
  return ChallengeOffer{std::string(word), *reward, *lowest, *highest};
}

}  // namespace velgrim
