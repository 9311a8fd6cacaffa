/*
 * Checks the daily offers: catalogues are loaded from JSON, a date is turned into a day number by
 * ParseDay, and MissionText or ChallengeText builds that day's line. The tests take such a line
 * apart with Split and check each field against the limits the game sets. The same day must give
 * the same text, and sixty days in a row must bring up each entry. The last test writes damaged
 * catalogues to a temporary folder and expects the loaders to throw with a one-line reason.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "server/offers.h"
#include "tests/server/support.h"

namespace velgrim::server {
namespace {

// getline yields no final empty part after a closing separator, so one is added by hand: "a;b;"
// gives "a", "b" and "". Without it a text with an empty last field would show too low a field
// count. An empty string gives no parts at all.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep)) out.push_back(part);
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

// An empty string counts as not numeric, because find_first_not_of alone would find nothing wrong
// with it. Signs, spaces and decimal points fail too.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST(Offers, DefaultCatalogueGivesWellFormedDailyTexts) {
  auto missions = LoadMissions(test::AssetPath("missions.json"));
  auto challenges = LoadChallenges(test::AssetPath("challenges.json"));
  ASSERT_GE(missions.size(), 7u);
  ASSERT_GE(challenges.size(), 7u);
  int64_t start = 0;
  ASSERT_TRUE(ParseDay("2025-03-01", &start));
  std::set<std::string> missionIds, challengeIds;
  for (int64_t day = start; day < start + 60; ++day) {
    // What the game checks: six fields, numbers made of digits only, a reward kind 0-4.
    auto m = Split(MissionText(missions, day), ';');
    // This has to be an ASSERT: the lines below index up to m[5], which would be out of bounds
    // with fewer fields.
    ASSERT_EQ(m.size(), 6u) << MissionText(missions, day);
    for (int i = 2; i < 6; ++i) EXPECT_TRUE(AllDigits(m[i])) << m[i];
    EXPECT_LE(std::stoi(m[4]), 4);
    EXPECT_GE(std::stoi(m[3]), 1);
    // The sets gather the distinct ids seen over the 60 days. Their sizes are compared with the
    // catalogue sizes after the loop, so an id used twice in a catalogue would fail there as well.
    missionIds.insert(m[0]);

    auto c = Split(ChallengeText(challenges, day), ';');
    ASSERT_EQ(c.size(), 5u) << ChallengeText(challenges, day);
    EXPECT_EQ(c[2].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << c[2];
    EXPECT_LE(std::stoi(c[3]), 4);
    auto range = Split(c[4], ',');
    ASSERT_EQ(range.size(), 2u);
    ASSERT_TRUE(AllDigits(range[0]) && AllDigits(range[1])) << c[4];
    EXPECT_LE(std::stoi(range[0]), std::stoi(range[1]));
    challengeIds.insert(c[0]);
  }
  // Every entry comes round within two months.
  EXPECT_EQ(missionIds.size(), missions.size());
  EXPECT_EQ(challengeIds.size(), challenges.size());
}

TEST(Offers, SameDateSameOfferNextDateAnother) {
  auto missions = LoadMissions(test::AssetPath("missions.json"));
  int64_t day = 0;
  ASSERT_TRUE(ParseDay("2024-02-29", &day));
  EXPECT_EQ(MissionText(missions, day), MissionText(missions, day));
  EXPECT_NE(MissionText(missions, day), MissionText(missions, day + 1));
  // The second field is the date itself, so two days differ in text even where they share an
  // entry.
  EXPECT_EQ(Split(MissionText(missions, day), ';')[1], "2024-02-29");
  EXPECT_EQ(MissionText({}, day), "null");
  EXPECT_EQ(ChallengeText({}, day), "null");
  // Days before 1970 still pick an entry.
  EXPECT_EQ(Split(MissionText(missions, -3), ';').size(), 6u);
}

TEST(Offers, DayText) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {{"1970-01-01", true}, {"2024-02-29", true}, {"2023-02-29", false}, {"2024-13-01", false},
                        {"2024-1-01", false}, {"2024-01-01x", false}, {"", false}};
  for (const auto& c : cases) {
    // Starts at -1 because 0 is a real result, the day number of 1970-01-01.
    int64_t day = -1;
    EXPECT_EQ(ParseDay(c.text, &day), c.ok) << c.text;
    if (c.ok) {
      // Turning the number back into text must give the input again, which also catches a day that
      // is off by one around 29 February.
      EXPECT_EQ(DayText(day), c.text);
    }
  }
  int64_t epoch = -1;
  ParseDay("1970-01-01", &epoch);
  EXPECT_EQ(epoch, 0);
}

TEST(Offers, BrokenCataloguesAreRefusedWithTheReason) {
  test::TempDir dir;
  struct Case {
    bool missions;
    std::string json;
    std::string reason;  // part of the message
  };
  const Case cases[] = {
      {true, "{", "not valid JSON"},
      {true, R"({"tokenKinds": 2})", "needs an array \"missions\""},
      {true, R"({"tokenKinds": 2, "missions": [{"id": "A", "token": 2, "count": 1, "reward": 0, "amount": 1}]})",
       "\"token\" must be 0..1"},
      {true, R"({"tokenKinds": 2, "missions": [{"id": "A;B", "token": 0, "count": 1, "reward": 0, "amount": 1}]})",
       "\"id\" must be"},
      // The game could not keep an offer with "_" in its text.
      {false, R"({"challenges": [{"id": "C_1", "word": "RUN", "reward": 0, "min": 1, "max": 2}]})", "\"id\" must be"},
      {true, R"({"tokenKinds": 2, "missions": [{"id": "A", "token": 0, "count": 1, "reward": 5, "amount": 1}]})",
       "\"reward\" must be 0..4"},
      {true, R"({"tokenKinds": 2, "missions": [{"id": "A", "token": 0, "count": 0, "reward": 0, "amount": 1}]})",
       "\"count\" must be"},
      {false, R"({"challenges": [{"id": "A", "word": "run", "reward": 0, "min": 1, "max": 2}]})",
       "capital letters"},
      {false, R"({"challenges": [{"id": "A", "word": "RUN", "reward": 0, "min": 3, "max": 2}]})",
       "\"min\" is above \"max\""},
      {false, R"({"challenges": [{"id": "A", "reward": 0, "min": 1, "max": 2}]})", "\"word\" missing"},
  };
  for (const auto& c : cases) {
    std::string path = dir.path() + "/c.json";
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the loader opens the file. The same path is overwritten for each case.
    std::ofstream(path) << c.json;
    try {
      if (c.missions) {
        LoadMissions(path);
      } else {
        LoadChallenges(path);
      }
      // Reached only when the loader returned normally, that is, when it took a catalogue it had
      // to refuse.
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
  EXPECT_THROW(LoadMissions(dir.path() + "/missing.json"), std::runtime_error);
}

}  // namespace
}  // namespace velgrim::server
