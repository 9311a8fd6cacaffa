/*
 * Parses the JSON text of DumpStateJson and compares it with the static game record, first at its
 * initial values and then after a startup load and direct changes. The expected number of members
 * comes from the same field lists that declare the record, so the dump has to keep pace with them.
 * A last test checks how the server links are put together from two base addresses, which live in
 * that same record and so have to be reset afterwards.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "game/state/state_dump.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

class StateDump : public StateTest {};

TEST_F(StateDump, InitialRecordByTheGamesNames) {
  nlohmann::json j = nlohmann::json::parse(DumpStateJson());
  ASSERT_TRUE(j.is_object());
  // One member per plain field and nothing else (no scene references).
#define VELGRIM_COUNT_FIELD(...) +1
  // Each list calls the macro once per field, so the line expands to 0 +1 +1 and so on. A field
  // added to one of these lists raises the expected count by itself.
  const size_t plainFields = 0 VELGRIM_MODULES_VALUES(VELGRIM_COUNT_FIELD) VELGRIM_PROFILE(VELGRIM_COUNT_FIELD)
      VELGRIM_MODULES_TUNED(VELGRIM_COUNT_FIELD) VELGRIM_MODULES_PRIVATE_VALUES(VELGRIM_COUNT_FIELD);
#undef VELGRIM_COUNT_FIELD
  EXPECT_EQ(j.size(), plainFields);
  for (const char* reference : {"mainCharacter", "audioButton", "listHeroUse", "textCoinPlay", "fbMyAvatar"})
    EXPECT_FALSE(j.contains(reference)) << reference;

  EXPECT_EQ(j["statusGame"], 0);
  EXPECT_EQ(j["totalKey"], 10);
  EXPECT_EQ(j["totalScore"], 100);
  EXPECT_EQ(j["speedGame"], 0.78);  // the float written with the digits it was given
  EXPECT_EQ(j["requestTime"], 0.1);
  EXPECT_EQ(j["allowUseHoverbike"], true);
  EXPECT_EQ(j["gameGuide"], "YES");
  EXPECT_EQ(j["fbID"], "Null");
  EXPECT_EQ(j["listHeroUnlock"], nlohmann::json::array({"001"}));
  EXPECT_EQ(j["fbHighScore"], nlohmann::json::array());
  EXPECT_EQ(j["timeUseSkis"], nlohmann::json::array({10, 12}));
  EXPECT_EQ(j["KTCScenes"], nlohmann::json::array({480, 800}));
  EXPECT_EQ(j["colorListLine"].size(), 4u);
  EXPECT_EQ(j["linkStoreGame"], "?index=0");
  EXPECT_EQ(j["linkPost"], "http://127.0.0.1:8080/PostScoreVG.php");
  EXPECT_EQ(j["oldTypeMessage"], 2);
  // Names spelled as the game spells them.
  for (const char* name : {"runAffterDownBonus", "numChangePith", "listTextColect", "maxScorebooster", "numberXpoint"})
    EXPECT_TRUE(j.contains(name)) << name;
}

TEST_F(StateDump, FollowsTheRecordAfterALoad) {
  RunStartupLoad();
  Modules::statusGame = StatusGame::bonusEffect;
  Modules::fbHighScore = {1500.5f, 900};
  Modules::fbName = std::string("bad \xff utf-8");
  nlohmann::json j = nlohmann::json::parse(DumpStateJson());
  EXPECT_EQ(j["statusGame"], 6);
  // The initial record holds 10 keys, but a fresh store loads as 0, so this shows that the dump
  // reads the current values.
  EXPECT_EQ(j["totalKey"], 0);
  EXPECT_EQ(j["totalHeadStart"], 3);
  EXPECT_EQ(j["totalUseGame"], 1);
  EXPECT_EQ(j["newMissions"], true);
  EXPECT_EQ(j["fbHighScore"], nlohmann::json::array({1500.5, 900}));
  EXPECT_TRUE(j["fbName"].is_string());  // broken text is replaced, the dump stays valid
}

// The first base has no slash at its end and the second has one; both must give links with a
// single slash at the joint. Empty text selects the default base.
TEST(ServerAddresses, LinksFollowTheConfiguredBases) {
  ApplyServerAddresses("https://scores.example.org/vg", "https://links.example.org/");
  EXPECT_EQ(Modules::linkPost, "https://scores.example.org/vg/PostScoreVG.php");
  EXPECT_EQ(Modules::linkGetChallenge, "https://scores.example.org/vg/GetChallenge.php");
  EXPECT_EQ(Modules::linkChange + Modules::linkStoreGame, "https://links.example.org/Others/ChangeLink.php?index=0");
  EXPECT_EQ(Modules::linkIconGame, "https://links.example.org/Others/Icons/IconQuobbly.png");
  ApplyServerAddresses("", "");
  EXPECT_EQ(Modules::linkGet, DefaultServerBase() + "GetScoreVG.php");
  // The links are static and this test has no fixture to restore them, so later tests would
  // otherwise see these addresses.
  Modules::ResetToInitialValues();
}

}  // namespace
}  // namespace velgrim
