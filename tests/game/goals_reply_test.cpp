// The server's mission and challenge replies as the game reads them: what is an offer, what it
// holds, and every way a reply can fail to be one.
#include <gtest/gtest.h>

#include <string>

#include "game/goals/goal_reply.h"

namespace velgrim {
namespace {

constexpr int kTokenKinds = 5;
constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(GoalReply, AMissionReplyGivesItsTokenCountAndReward) {
  auto m = ParseMissionText("M01;2025-03-07;4;25;3;1", kTokenKinds);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->tokenKind, 4);
  EXPECT_EQ(m->tokens, 25);
  EXPECT_EQ(m->rewardKind, 3);
  EXPECT_EQ(m->amount, 1);
  // The first two fields are free text.
  EXPECT_TRUE(ParseMissionText(";;0;1;0;0", kTokenKinds));
}

TEST(GoalReply, AChallengeReplyGivesItsWordAndRewardRange) {
  auto c = ParseChallengeText("C14;2025-03-07;VELGRIM;1;3,6", kLetters);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->word, "VELGRIM");
  EXPECT_EQ(c->rewardKind, 1);
  EXPECT_EQ(c->lowest, 3);
  EXPECT_EQ(c->highest, 6);
  auto fixed = ParseChallengeText("a;b;RUN;0;5,5", kLetters);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(fixed->lowest, fixed->highest);
}

TEST(GoalReply, AnythingButAWellFormedOfferIsNoOffer) {
  const std::string longText = "M01;" + std::string(kMaxGoalText, '1') + ";0;1;0;1";
  const char* const missions[] = {
      "",                               // a failed request's empty body
      "null",                           // the server has no mission
      "M01;2025-03-07;0;10;0",          // 5 fields
      "M01;2025-03-07;0;10;0;500;x",    // 7 fields
      "M01;2025-03-07;0;10;0;500\n",    // a line end after the number
      "M01;2025-03-07;0;10;0;500;",     // a trailing separator is a seventh field
      "M01;2025-03-07;0; 10;0;500",     // a space in a number
      "M01;2025-03-07;-1;10;0;500",     // a sign
      "M01;2025-03-07;5;10;0;500",      // a token kind the game does not have
      "M01;2025-03-07;0;0;0;500",       // nothing to collect: it could never be completed
      "M01;2025-03-07;0;10;5;500",      // no such reward
      "M01;2025-03-07;0;10;0;",         // an empty number
      "M01;2025-03-07;0;10;0;1000000000",  // more digits than an int holds
      "M01;2025-03-07;x;10;0;500",      // not a number
      "Refused: unknown table",         // a refusal's body
  };
  for (const char* text : missions) EXPECT_FALSE(ParseMissionText(text, kTokenKinds)) << '"' << text << '"';
  EXPECT_FALSE(ParseMissionText(longText, kTokenKinds)) << "longer than a saved goal holds";

  const char* const challenges[] = {
      "",
      "null",
      "C01;2025-03-07;RUN;0",             // 4 fields
      "C01;2025-03-07;RUN;0;300,600;1",   // 6 fields
      "C01;2025-03-07;;0;300,600",        // no word
      "C01;2025-03-07;run;0;300,600",     // letters the game has no model for
      "C01;2025-03-07;RUN;0;300",         // one amount
      "C01;2025-03-07;RUN;0;600,300",     // the range backwards
      "C01;2025-03-07;RUN;0;300,600,900",
      "C01;2025-03-07;RUN;7;300,600",     // no such reward
      "C01;2025-03-07;ABCDEFGHIJKLMNOPQRSTU;0;1,2",  // longer than the longest word
  };
  for (const char* text : challenges) EXPECT_FALSE(ParseChallengeText(text, kLetters)) << '"' << text << '"';
  EXPECT_FALSE(ParseChallengeText("C01;2025-03-07;RUN;0;300,600", "RU")) << "no N model";
}

}  // namespace
}  // namespace velgrim
