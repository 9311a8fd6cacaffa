#pragma once
// The daily mission and challenge as the server sends them, and the test of whether a reply is
// an offer the game can take on. Plain functions on text, so the fuzz target links them alone.
//
//   mission:   "ID;DAY;TOKEN;COUNT;REWARD;AMOUNT"     e.g. "M01;2025-03-07;0;10;0;500"
//   challenge: "ID;DAY;WORD;REWARD;LOWEST,HIGHEST"    e.g. "C01;2025-03-07;RUN;0;300,600"
//
// The first two fields are not read; the whole text is what is stored and compared with the
// last goal completed. A reply is an offer only when it is neither empty nor "null", splits at
// ";" into exactly 6 (mission) or 5 (challenge) fields, and its numbers are plain decimal
// digits within their ranges. Anything else, a failed request's empty text included, is no
// offer; so is a text longer than a saved goal holds. (Whether the store can keep its
// characters is the game's own question: game/goals/goal_rules.h.)
#include <optional>
#include <string>
#include <string_view>

namespace velgrim {

// The two requests: a form post with one field.
inline constexpr const char* kGoalTableField = "table";
inline constexpr const char* kMissionsTable = "MissionsQelt";
inline constexpr const char* kChallengeTable = "ChallengeQelt";

// The longest goal text kept (the saved entries hold this much), and the longest word.
inline constexpr size_t kMaxGoalText = 1024;
inline constexpr size_t kMaxWordLetters = 20;

struct MissionOffer {
  int tokenKind = 0;   // which token lies on the track: its model and icon
  int tokens = 0;      // how many to collect in one run, at least 1
  int rewardKind = 0;  // 0 coins, 1 keys, 2 hoverboards, 3 head starts, 4 score boosters
  int amount = 0;
};

struct ChallengeOffer {
  std::string word;  // one letter per character, picked up in order
  int rewardKind = 0;
  int lowest = 0;   // the reward is drawn from lowest up to but excluding highest
  int highest = 0;  // (lowest when they are equal); never below lowest
};

// tokenKinds: how many kinds of mission token the game has (kinds are 0..tokenKinds-1).
std::optional<MissionOffer> ParseMissionText(std::string_view text, int tokenKinds);
// letters: every letter the game has a model for; the word may use only these.
std::optional<ChallengeOffer> ParseChallengeText(std::string_view text, std::string_view letters);

}  // namespace velgrim
