// Fuzz target for the mission and challenge reply parsers (game/goals/goal_reply.h). The first
// byte picks how many token kinds the game has (low 3 bits) and whether the letters are A-Z or
// only a few; the rest is the reply. Besides memory errors it traps when a reply read as an
// offer breaks what the game relies on: a text it can store, exactly the field count, a token
// kind it has, something to collect, a reward kind 0-4, a word of letters it has models for and
// a range the right way round.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/goals/goal_reply.h"

namespace {

size_t Count(std::string_view s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velgrim;
  if (size == 0) return 0;
  const int tokenKinds = data[0] & 7;
  const std::string_view letters = (data[0] & 8) ? std::string_view("RUN") : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const bool keepable = text.size() <= kMaxGoalText;
  if (auto m = ParseMissionText(text, tokenKinds)) {
    if (!keepable || Count(text, ';') != 5) __builtin_trap();
    if (m->tokenKind < 0 || m->tokenKind >= tokenKinds || m->tokens < 1 || m->rewardKind < 0 || m->rewardKind > 4 ||
        m->amount < 0)
      __builtin_trap();
  }
  if (auto c = ParseChallengeText(text, letters)) {
    if (!keepable || Count(text, ';') != 4) __builtin_trap();
    if (c->word.empty() || c->word.size() > kMaxWordLetters) __builtin_trap();
    for (char ch : c->word)
      if (letters.find(ch) == std::string_view::npos) __builtin_trap();
    if (c->rewardKind < 0 || c->rewardKind > 4 || c->lowest < 0 || c->highest < c->lowest) __builtin_trap();
  }
  return 0;
}
