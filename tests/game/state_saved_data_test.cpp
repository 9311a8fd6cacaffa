/*
 * Checks what the player's record holds after a start, given what the store held before it. A test
 * saves through the game's own operations or plants entries in the store, calls Restart to wipe
 * the record and load again, and then reads the static fields of Modules. Protected entries exist
 * twice, as plain text and as an enciphered copy under the current key, so planted values go
 * through SaveData unless a mismatch is wanted. The fixed clock decides whether a start falls on a
 * new day, and the device language can decide the interface language.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "game/state/profile.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

using vg::LocalTime;

// Put enciphers under the key in force at that moment. The startup load replaces the built-in key
// with one taken from the device id, so tests call RunStartupLoad before they put anything; a copy
// made under the other key would not match at the next start.
class SavedData : public StateTest {
 protected:
  // Writes a protected entry as the game would (for forms no save operation produces).
  void Put(const std::string& key, const std::string& value) { SaveLoadData::SaveData(key, value, true); }
  // Gives "" both for an entry that is missing and for one whose two copies disagree.
  std::string Get(const std::string& key) { return SaveLoadData::LoadData(key, true); }
};

TEST_F(SavedData, FreshInstall) {
  RunStartupLoad();
  EXPECT_EQ(Modules::totalCoin, 0);
  EXPECT_EQ(Modules::totalKey, 0);
  EXPECT_EQ(Modules::totalSkis, 5);
  EXPECT_EQ(Modules::totalHeadStart, 3);
  EXPECT_EQ(Modules::totalScoreBooster, 0);
  EXPECT_EQ(Modules::totalScore, 100.0f);
  EXPECT_TRUE(Modules::newMissions);
  EXPECT_TRUE(Modules::newChallenge);
  EXPECT_EQ(Modules::gameGuide, "YES");
  EXPECT_EQ(Modules::codeHeroUse, "001");
  EXPECT_EQ(Modules::codeSkisUse, "001");
  EXPECT_EQ(Modules::listHeroUnlock, StringList{"001"});
  EXPECT_EQ(Modules::listSkisUnlock, StringList{"001"});
  EXPECT_EQ(Modules::totalUseGame, 1);
  EXPECT_EQ(Modules::volumeBackground, 1);
  EXPECT_EQ(Modules::volumeAction, 1);
  EXPECT_EQ(Modules::valueSensitivity, 60);
  EXPECT_EQ(Modules::countryEnemy, 1);
  EXPECT_EQ(Modules::curvedWorld, 1);
  EXPECT_EQ(Modules::coinMaxInvite, 5000);
  EXPECT_EQ(Modules::bonusFacebook, "No");
  EXPECT_EQ(Modules::fbName, "No name");
  EXPECT_EQ(Modules::bonusFirst + Modules::bonusWin + Modules::totalWin, 0);
  EXPECT_TRUE(std::regex_match(Modules::namePlayOnline, std::regex("Play[0-9]{1,3}"))) << Modules::namePlayOnline;
  EXPECT_TRUE(std::regex_match(Modules::nameRoomOnline, std::regex("Room[0-9]{1,3}"))) << Modules::nameRoomOnline;
  // An English device: "US" is no interface language, so English by default and detection
  // stays on for the next start.
  EXPECT_EQ(Modules::indexLanguage, 0);
  EXPECT_EQ(Modules::autoCheckLang, 1);
  // The cipher key is the device's.
  EXPECT_EQ(SaveLoadData::khoaBiMat, vg::Device::UniqueIdentifier().substr(0, 5));
  // What the store holds now.
  EXPECT_EQ(Get("SaveOldDay"), "7;3;2019");
  EXPECT_EQ(Get("SaveCheckInviteFB"), "5000");
  EXPECT_EQ(store().GetInt("SaveVersionCode"), 2);
  EXPECT_EQ(store().GetInt("SaveTotalUseGame"), 1);
  for (const char* prefix : {"GetSkis", "GetKey"}) {
    // The final 4 is the weekday counted from Sunday as 0: 7 March 2019 was a Thursday. The clock
    // was set without it, so it is worked out from the date.
    EXPECT_EQ(Modules::LoadOldDateTime(prefix), (LocalTime{2019, 3, 7, 10, 20, 30, 4})) << prefix;
    EXPECT_EQ(store().GetInt(std::string(prefix) + "Second", -1), 30);
  }
}

TEST_F(SavedData, SecondStartSameDayAndThenNextDay) {
  RunStartupLoad();
  // Any sum other than 5000 would do. It makes a refill visible at the next start.
  Modules::coinMaxInvite = 1200;
  SaveProfile(Modules::coinMaxInvite);
  vg::Device::SetFixedLocalTime({2019, 3, 7, 22, 0, 0});
  Restart();
  EXPECT_FALSE(Modules::newMissions);
  EXPECT_FALSE(Modules::newChallenge);
  EXPECT_EQ(Modules::totalUseGame, 2);
  EXPECT_EQ(Modules::coinMaxInvite, 1200);  // not refilled on the same day
  // The free-reward timers keep the first start's stamp.
  EXPECT_EQ(Modules::LoadOldDateTime("GetSkis"), (LocalTime{2019, 3, 7, 10, 20, 30, 4}));

  // One second past midnight, only two hours after the last start: the calendar date decides, not
  // the time that has passed.
  vg::Device::SetFixedLocalTime({2019, 3, 8, 0, 0, 1});
  Restart();
  EXPECT_TRUE(Modules::newMissions);
  EXPECT_TRUE(Modules::newChallenge);
  EXPECT_EQ(Modules::coinMaxInvite, 5000);
  EXPECT_EQ(Get("SaveOldDay"), "8;3;2019");
  EXPECT_EQ(Modules::totalUseGame, 3);
  // Same day, month and year only: the same date a year later is a new day.
  vg::Device::SetFixedLocalTime({2020, 3, 8, 9, 0, 0});
  Restart();
  EXPECT_TRUE(Modules::newMissions);
}

TEST_F(SavedData, StartCounterStopsAtAThousand) {
  // The result is the stored count plus one, held to 1000, so 999 gives 1000 and 1000 stays.
  // INT_MAX has no room for another one, so the limit has to act before a plain int addition could
  // overflow. A negative count is read as none, which makes this start the first: -5 gives 1.
  struct Case {
    int stored, expected;
  } cases[] = {{0, 1}, {1, 2}, {998, 999}, {999, 1000}, {1000, 1000}, {INT_MAX, 1000}, {-5, 1}};
  for (const auto& c : cases) {
    store().SetInt("SaveTotalUseGame", c.stored);
    Restart();
    EXPECT_EQ(Modules::totalUseGame, c.expected) << c.stored;
    EXPECT_EQ(store().GetInt("SaveTotalUseGame"), c.expected) << c.stored;
  }
}

// All the changes are made in one run and checked after a single restart, so two fields that wrote
// to the same entry would be noticed. The restart puts the record back to its initial values
// first, which means a field whose save did nothing cannot pass by still holding its value in
// memory. New rows should therefore use values that differ from the defaults.
TEST_F(SavedData, EverySaveComesBackAtTheNextStart) {
  RunStartupLoad();
  struct Case {
    const char* field;
    std::function<void()> change;  // sets the field and calls its save
    std::function<bool()> check;   // after a restart
  } cases[] = {
      {"totalScore", [] { Modules::totalScore = 4321.4f; SaveProfile(Modules::totalScore); }, [] { return Modules::totalScore == 4321; }},
      {"totalCoin", [] { Modules::totalCoin = 98765; SaveProfile(Modules::totalCoin); }, [] { return Modules::totalCoin == 98765; }},
      {"totalKey", [] { Modules::totalKey = 7; SaveProfile(Modules::totalKey); }, [] { return Modules::totalKey == 7; }},
      {"totalSkis", [] { Modules::totalSkis = 9999; SaveProfile(Modules::totalSkis); }, [] { return Modules::totalSkis == 9999; }},
      {"totalHeadStart", [] { Modules::totalHeadStart = 0; SaveProfile(Modules::totalHeadStart); },
       [] { return Modules::totalHeadStart == 0; }},
      {"totalScoreBooster", [] { Modules::totalScoreBooster = 6; SaveProfile(Modules::totalScoreBooster); },
       [] { return Modules::totalScoreBooster == 6; }},
      {"codeHeroUse", [] { Modules::codeHeroUse = "004"; SaveProfile(Modules::codeHeroUse); },
       [] { return Modules::codeHeroUse == "004"; }},
      {"codeSkisUse", [] { Modules::codeSkisUse = "002"; SaveProfile(Modules::codeSkisUse); },
       [] { return Modules::codeSkisUse == "002"; }},
      {"levels",
       [] {
         // The six levels differ from one another so that two swapped entries would show. 10 is
         // the highest level the load accepts.
         Modules::levelUpgradeRocket = 1, Modules::levelUpgradePower = 2, Modules::levelUpgradeMagnet = 3;
         Modules::levelUpgradeXPoint = 4, Modules::levelUpgradeCable = 5, Modules::levelUpgradeSkis = 10;
         SaveProfile(Modules::levelUpgradeRocket), SaveProfile(Modules::levelUpgradePower), SaveProfile(Modules::levelUpgradeMagnet);
         SaveProfile(Modules::levelUpgradeXPoint), SaveProfile(Modules::levelUpgradeCable), SaveProfile(Modules::levelUpgradeSkis);
       },
       [] {
         return Modules::levelUpgradeRocket == 1 && Modules::levelUpgradePower == 2 && Modules::levelUpgradeMagnet == 3 &&
                Modules::levelUpgradeXPoint == 4 && Modules::levelUpgradeCable == 5 && Modules::levelUpgradeSkis == 10;
       }},
      {"listHeroUnlock", [] { Modules::listHeroUnlock = {"001", "003", "002"}; SaveProfile(Modules::listHeroUnlock); },
       [] { return Modules::listHeroUnlock == StringList{"001", "003", "002"}; }},
      {"listSkisUnlock", [] { Modules::listSkisUnlock = {"001", "002"}; SaveProfile(Modules::listSkisUnlock); },
       [] { return Modules::listSkisUnlock == StringList{"001", "002"}; }},
      {"bonusFacebook", [] { Modules::bonusFacebook = "Yes"; SaveProfile(Modules::bonusFacebook); },
       [] { return Modules::bonusFacebook == "Yes"; }},
      {"settings",
       [] {
         // These six have no save of their own here; one SaveSettings call writes the whole group.
         Modules::volumeBackground = 0, Modules::volumeAction = 0, Modules::reducedEffect = 2;
         Modules::valueSensitivity = 85, Modules::countryEnemy = 0, Modules::curvedWorld = 0;
         SaveSettings();
       },
       [] {
         return Modules::volumeBackground == 0 && Modules::volumeAction == 0 && Modules::reducedEffect == 2 &&
                Modules::valueSensitivity == 85 && Modules::countryEnemy == 0 && Modules::curvedWorld == 0;
       }},
      {"clickRate", [] { Modules::clickRate = 1; SaveProfile(Modules::clickRate); }, [] { return Modules::clickRate == 1; }},
      {"terrain",
       [] {
         // The two points are stored as whole thousandths, -1250 and 12500. Both fractions are
         // exact in binary, which is why the check can use == on floats. The entries survive the
         // restart because the first start already stored the current version code.
         Modules::indexTypeTerrain = 3, Modules::indexRunTerrain = 11, Modules::pointRunTerrain = -1.25f;
         Modules::pointHeroTerrain = 12.5f, Modules::listCodeTerrain = "A1;B2;C3";
         SaveProfile(Modules::indexTypeTerrain), SaveProfile(Modules::indexRunTerrain), SaveProfile(Modules::pointRunTerrain);
         SaveProfile(Modules::pointHeroTerrain), SaveProfile(Modules::listCodeTerrain);
       },
       [] {
         return Modules::indexTypeTerrain == 3 && Modules::indexRunTerrain == 11 && Modules::pointRunTerrain == -1.25f &&
                Modules::pointHeroTerrain == 12.5f && Modules::listCodeTerrain == "A1;B2;C3";
       }},
      {"gameGuide", [] { Modules::gameGuide = "NO"; SaveProfile(Modules::gameGuide); }, [] { return Modules::gameGuide == "NO"; }},
      {"missions",
       [] {
         Modules::dataMissionsUse = std::string("1;2;3");
         Modules::dataChallengeUse = std::string("RUN;4");
         Modules::dataMissionsOld = std::string("9");
         Modules::dataChallengeOld = std::string("Z");
         SaveProfile(Modules::dataMissionsUse), SaveProfile(Modules::dataChallengeUse), SaveProfile(Modules::dataMissionsOld);
         SaveProfile(Modules::dataChallengeOld);
       },
       [] {
         return Modules::dataMissionsUse == "1;2;3" && Modules::dataChallengeUse == "RUN;4" &&
                Modules::dataMissionsOld == "9" && Modules::dataChallengeOld == "Z";
       }},
      {"names",
       [] {
         // "-" and "." belong to the cipher's alphabet, so these names can be read back. A space
         // does not.
         Modules::namePlayOnline = "Runner-7", Modules::nameRoomOnline = "Lobby.2";
         SaveProfile(Modules::namePlayOnline), SaveProfile(Modules::nameRoomOnline);
       },
       [] { return Modules::namePlayOnline == "Runner-7" && Modules::nameRoomOnline == "Lobby.2"; }},
      {"bonusWinFirst",
       [] {
         // The three numbers share the entry SaveBonusWinFirst, as "1;2;31", so saving bonusFirst
         // stores the other two as well.
         Modules::bonusFirst = 1, Modules::bonusWin = 2, Modules::totalWin = 31;
         SaveProfile(Modules::bonusFirst);
       },
       [] { return Modules::bonusFirst == 1 && Modules::bonusWin == 2 && Modules::totalWin == 31; }},
  };
  for (const auto& c : cases) c.change();
  Restart();
  for (const auto& c : cases) EXPECT_TRUE(c.check()) << c.field;
}

TEST_F(SavedData, HandEditedPlainEntriesLoadAsTheirDefaults) {
  RunStartupLoad();
  // The saved values differ from the edited ones and from the defaults. With 500 saved and 999999
  // written over it, the expected 0 shows that the load takes neither the plain text nor the
  // enciphered copy once they disagree.
  Modules::totalCoin = 500, Modules::totalKey = 40, Modules::totalSkis = 12, Modules::gameGuide = "NO";
  Modules::listHeroUnlock = {"001", "002"};
  SaveProfile(Modules::totalCoin), SaveProfile(Modules::totalKey), SaveProfile(Modules::totalSkis), SaveProfile(Modules::gameGuide), SaveProfile(Modules::listHeroUnlock);
  store().SetString("SaveCoin", "999999");
  store().SetString("SaveKey", "99");
  store().SetString("SaveSkis", "13");
  store().SetString("SaveGameGuide", "MAYBE");
  store().SetString("SaveHeroUnlock", "001;002;003;004");
  Restart();
  EXPECT_EQ(Modules::totalCoin, 0);
  EXPECT_EQ(Modules::totalKey, 0);
  EXPECT_EQ(Modules::totalSkis, 5);
  EXPECT_EQ(Modules::gameGuide, "YES");
  EXPECT_EQ(Modules::listHeroUnlock, StringList{"001"});
  // Nothing is repaired: the stale copies stay until the next save of the key.
  EXPECT_EQ(store().GetString("SaveCoin"), "999999");
}

// The cipher drops characters outside its alphabet, so the copy of "Big Runner" is one character
// short and can never match the plain text. The names read as never saved, and the start makes up
// new ones.
TEST_F(SavedData, ValuesWithASpaceNeverLoad) {
  RunStartupLoad();
  Modules::namePlayOnline = "Big Runner";
  SaveProfile(Modules::namePlayOnline);
  Modules::nameRoomOnline = "My Room";
  SaveProfile(Modules::nameRoomOnline);
  Restart();
  EXPECT_TRUE(std::regex_match(Modules::namePlayOnline, std::regex("Play[0-9]{1,3}"))) << Modules::namePlayOnline;
  EXPECT_TRUE(std::regex_match(Modules::nameRoomOnline, std::regex("Room[0-9]{1,3}"))) << Modules::nameRoomOnline;
}

// Forms that pass the protection check but are not what the saves write (forged together with
// their copies, or written by something else) read as absent.
TEST_F(SavedData, MalformedEntriesReadAsAbsent) {
  RunStartupLoad();
  // Put writes both copies, so the protection check passes and only the form of the value is
  // tested. A value that cannot be read is dropped whole and the default takes its place: "12a"
  // does not become 12, and "001;;002" does not keep its two good codes. A readable number outside
  // its range is different: "-2" is held to the nearest end, which is 0.
  struct Case {
    const char* key;
    const char* value;
    std::function<bool()> check;
  } cases[] = {
      {"SaveCoin", "12a", [] { return Modules::totalCoin == 0; }},
      {"SaveKey", "99999999999", [] { return Modules::totalKey == 0; }},
      {"SaveSkis", "--3", [] { return Modules::totalSkis == 5; }},
      {"SaveHeadStart", "-", [] { return Modules::totalHeadStart == 3; }},
      {"SaveScoreBooster", "-2", [] { return Modules::totalScoreBooster == 0; }},  // a signed int, held to 0..7
      {"SaveBodyHero", "01", [] { return Modules::codeHeroUse == "001"; }},
      {"SaveHeroUnlock", "001;;002", [] { return Modules::listHeroUnlock == StringList{"001"}; }},
      {"SaveSkisUnlock", "001;002;", [] { return Modules::listSkisUnlock == StringList{"001"}; }},
      {"SaveBonusWinFirst", "1;2", [] { return Modules::bonusFirst == 0 && Modules::bonusWin == 0 && Modules::totalWin == 0; }},
      {"SaveSensitivity", "6.5", [] { return Modules::valueSensitivity == 60; }},
      {"SavePointRunTerrain", "1.5", [] { return Modules::pointRunTerrain == 0; }},
      {"SavePointHeroTerrain", "-1-250", [] { return Modules::pointHeroTerrain == -1.25f; }},  // every "-" removed
  };
  for (const auto& c : cases) Put(c.key, c.value);
  store().SetInt("SaveVersionCode", 2);  // keep the terrain entries
  Restart();
  for (const auto& c : cases) EXPECT_TRUE(c.check()) << c.key << " = " << c.value;
}

// Values forged together with their enciphered copies are held to the ranges the profile
// table gives them; nothing else is reset.
TEST_F(SavedData, ForgedValuesAreHeldToTheirRanges) {
  RunStartupLoad();
  // A valid entry beside the forged ones, to show that a bad value does not reset its neighbours.
  Modules::codeHeroUse = "004";
  SaveProfile(Modules::codeHeroUse);
  // A well-formed number outside its range goes to the nearest end, not to the default: -1 skis
  // give 0, where an unreadable entry would give 5. Numbers that share an entry are held one by
  // one, so "7;9;1000" becomes 1, 3 and 100. Text is cut by length: a name of 10 << 20, over ten
  // million, letters keeps its first 24.
  struct Case {
    const char* key;
    std::string value;
    std::function<bool()> check;
  } cases[] = {
      {"SaveSkis", "-1", [] { return Modules::totalSkis == 0; }},
      {"SaveCoin", "-5", [] { return Modules::totalCoin == 0; }},
      {"SaveHeadStart", "2147483647", [] { return Modules::totalHeadStart == 10; }},
      {"SaveScoreBooster", "8", [] { return Modules::totalScoreBooster == 7; }},
      {"SaveKey", "2147483647", [] { return Modules::totalKey == INT_MAX; }},  // keys have no cap
      {"SaveLevelMagnet", "11", [] { return Modules::levelUpgradeMagnet == 10; }},
      {"SaveSensitivity", "250", [] { return Modules::valueSensitivity == 100; }},
      {"SaveSetVolumeBG", "-3", [] { return Modules::volumeBackground == 0; }},
      {"SaveBonusWinFirst", "7;9;1000", [] { return Modules::bonusFirst == 1 && Modules::bonusWin == 3 && Modules::totalWin == 100; }},
      {"NetworkNamePlay", std::string(10 << 20, 'a'), [] { return Modules::namePlayOnline == std::string(24, 'a'); }},
      {"SaveHeroUnlock", "001;" + std::string(5000, '1'), [] { return Modules::listHeroUnlock == StringList{"001"}; }},
  };
  for (const auto& c : cases) Put(c.key, c.value);
  Restart();
  // Only the first 20 characters are printed, or a failure on the long name would put ten million
  // letters in the log.
  for (const auto& c : cases) EXPECT_TRUE(c.check()) << c.key << " = " << c.value.substr(0, 20);
  EXPECT_EQ(Modules::codeHeroUse, "004") << "the other entries load as they were";
}

TEST_F(SavedData, ADamagedStartCountReadsAsNoneWithoutRestartingTheFreeRewardTimers) {
  RunStartupLoad();  // the first start stamps the timers at 10:20:30
  // The clock moves on a day, so a timer stamped again by one of the restarts below would show 8
  // March instead of the first start's 7 March.
  vg::Device::SetFixedLocalTime({2019, 3, 8, 9, 0, 0});
  for (const char* damaged : {"5 with junk", "-5"}) {
    // The two kinds of damage need different calls: text where a whole number belongs, and a whole
    // number that is out of range. Both count as no earlier start, so the counter begins again at
    // 1, yet the timers keep their stamps.
    if (damaged[0] == '-')
      store().SetInt("SaveTotalUseGame", -5);
    else
      store().SetString("SaveTotalUseGame", damaged);
    Restart();
    EXPECT_EQ(Modules::totalUseGame, 1) << damaged;
    EXPECT_EQ(Modules::LoadOldDateTime("GetKey"), (LocalTime{2019, 3, 7, 10, 20, 30, 4})) << damaged;
  }
}

TEST_F(SavedData, MalformedOrForeignDayCountsAsANewDay) {
  RunStartupLoad();
  // The clock still shows the day of the first start, so only the form of the entry can make this
  // a new day: too few parts, too many, a letter, or a number with a decimal point. The allowance
  // is saved as 10 each time to show the refill, and the entry is written afresh in its proper
  // form.
  for (const char* stored : {"7;3", "7;3;2019;1", "x;3;2019", "7;3;2019.0"}) {
    Put("SaveOldDay", stored);
    Modules::coinMaxInvite = 10;
    SaveProfile(Modules::coinMaxInvite);
    Restart();
    EXPECT_TRUE(Modules::newMissions) << stored;
    EXPECT_EQ(Modules::coinMaxInvite, 5000) << stored;
    EXPECT_EQ(Get("SaveOldDay"), "7;3;2019");
  }
}

TEST_F(SavedData, VersionChangeDeletesTheFourTerrainEntriesOnce) {
  // Kept as a lambda because the same values are saved twice: once to be deleted by the version
  // change, and once to show that the next start leaves them alone.
  auto saveTerrain = [] {
    Modules::indexTypeTerrain = 2, Modules::indexRunTerrain = 5, Modules::pointRunTerrain = 40.5f;
    Modules::pointHeroTerrain = 3.25f, Modules::listCodeTerrain = "T01;T02";
    SaveProfile(Modules::indexTypeTerrain), SaveProfile(Modules::indexRunTerrain), SaveProfile(Modules::pointRunTerrain);
    SaveProfile(Modules::pointHeroTerrain), SaveProfile(Modules::listCodeTerrain);
  };
  RunStartupLoad();
  saveTerrain();
  store().SetInt("SaveVersionCode", 1);  // written by an older version
  Restart();
  EXPECT_EQ(store().GetInt("SaveVersionCode"), 2);
  for (const char* key : {"SaveIndexTypeTerrain", "SaveIndexRunTerrain", "SavePointRunTerrain", "SaveCodeRunTerrain"}) {
    // Checked after the load, so this also shows that the defaults are not written back. The plain
    // entry and its "mh" copy have to go together, since one without the other is reported as
    // damage when it is read.
    EXPECT_FALSE(store().HasKey(key)) << key;
    EXPECT_FALSE(store().HasKey(std::string(key) + "mh")) << key;
  }
  EXPECT_EQ(Modules::indexTypeTerrain, 0);
  EXPECT_EQ(Modules::indexRunTerrain, 0);
  EXPECT_EQ(Modules::pointRunTerrain, 0);
  EXPECT_EQ(Modules::listCodeTerrain, "");
  EXPECT_EQ(Modules::pointHeroTerrain, 3.25f);  // not part of the migration
  // Once: the same version keeps what the next run saves.
  saveTerrain();
  // The start above stored version 2, so this one finds no version change and deletes nothing.
  Restart();
  EXPECT_EQ(Modules::indexTypeTerrain, 2);
  EXPECT_EQ(Modules::pointRunTerrain, 40.5f);
  EXPECT_EQ(Modules::listCodeTerrain, "T01;T02");
}

TEST_F(SavedData, RoundingSendsHalvesToEven) {
  RunStartupLoad();
  struct Case {
    float score;
    const char* stored;
  } scores[] = {{100.5f, "100"}, {101.5f, "102"}, {2.4999f, "2"}, {-0.5f, "0"}, {99.51f, "100"}, {3e10f, "2147483647"}};
  for (const auto& c : scores) {
    Modules::totalScore = c.score;
    SaveProfile(Modules::totalScore);
    EXPECT_EQ(Get("SaveScore"), c.stored) << c.score;
  }
  struct Point {
    float value;
    const char* stored;
  } points[] = {{-1.25f, "-1250"}, {0.0625f, "62"}, {0.1875f, "188"}, {-0.0625f, "-62"}, {0.0f, "0"}, {7.0f, "7000"}};
  for (const auto& p : points) {
    Modules::pointRunTerrain = p.value;
    SaveProfile(Modules::pointRunTerrain);
    EXPECT_EQ(Get("SavePointRunTerrain"), p.stored) << p.value;
  }
}

TEST_F(SavedData, StoredThousandthsLoadAsFloats) {
  RunStartupLoad();
  store().SetInt("SaveVersionCode", 2);
  Put("SavePointRunTerrain", "-1250");
  Put("SavePointHeroTerrain", "12345");
  Restart();
  // 12.345 has no exact binary form, so the comparison allows the last few bits to differ.
  EXPECT_FLOAT_EQ(Modules::pointRunTerrain, -1.25f);
  EXPECT_FLOAT_EQ(Modules::pointHeroTerrain, 12.345f);
}

TEST_F(SavedData, DeviceLanguageIsUsedWhenSupportedAndReplacesAHandPick) {
  // Unsupported device language: detection stays on, the stored choice is used.
  SetDeviceLanguage("it_IT.UTF-8");
  RunStartupLoad();
  EXPECT_EQ(Modules::indexLanguage, 0);
  EXPECT_EQ(Modules::autoCheckLang, 1);
  Modules::indexLanguage = 2;  // French, picked by hand
  SaveSettings();
  EXPECT_EQ(Get("SaveSetLanguage"), "FR");
  Restart();
  EXPECT_EQ(Modules::indexLanguage, 2);
  EXPECT_EQ(Modules::autoCheckLang, 1);
  // The first start on which the device language is supported replaces the pick, once.
  SetDeviceLanguage("de_DE.UTF-8");
  // The pick was French, index 2. German is supported, so it takes over as index 3, and the stored
  // 0 in SaveCheckLanguage ends detection for later starts.
  Restart();
  EXPECT_EQ(Modules::indexLanguage, 3);
  EXPECT_EQ(Modules::autoCheckLang, 0);
  EXPECT_EQ(Get("SaveSetLanguage"), "DE");
  EXPECT_EQ(Get("SaveCheckLanguage"), "0");
  EXPECT_EQ(Modules::fbName, "Kein Name");
  // The device is still German, so the pick can survive the restart only because detection has
  // been switched off.
  Modules::indexLanguage = 1;
  SaveSettings();
  Restart();
  EXPECT_EQ(Modules::indexLanguage, 1);  // detection is over
}

TEST_F(SavedData, LanguageNeedsItsSupportFlag) {
  // SetUp replaces the whole language link, so the flag can be cleared only after it, and it has
  // to be cleared before the load that looks at it. Index 3 is German.
  Languages().listSupport[3] = false;
  SetDeviceLanguage("de_DE");
  RunStartupLoad();
  EXPECT_EQ(Modules::indexLanguage, 0);
  EXPECT_EQ(Modules::autoCheckLang, 1);
  // A stored code without support, or unknown, leaves the index as it is / gives English.
  Put("SaveSetLanguage", "DE");
  // 5 is a marker that neither stored code would produce. LoadDataSave is called directly because
  // Restart would first reset the index and lose it. "DE" is known but not supported, so the 5
  // stays; "XX" is unknown, so the index becomes 0.
  Modules::indexLanguage = 5;
  Modules::LoadDataSave();
  EXPECT_EQ(Modules::indexLanguage, 5);
  Put("SaveSetLanguage", "XX");
  Modules::LoadDataSave();
  EXPECT_EQ(Modules::indexLanguage, 0);
}

TEST(IntParseFast, DigitsWithoutChecking) {
  // Each character moves the sum up one decimal place and adds its distance from '0', whatever the
  // character is. For "1a" that is 1 x 10 + 49 = 59, for "-5" it is -3 x 10 + 5 = -25, and for "
  // 1" it is -16 x 10 + 1 = -159. Callers have to check the text beforehand, since nothing here
  // reports an error.
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"7", 7},
      {"123", 123},
      {"007", 7},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MIN},  // wraps like a 32-bit int
      {"-5", -25},              // '-' is three below '0': why signed values are stripped first
      {"1a", 59},
      {" 1", -159},
  };
  for (const auto& c : cases) EXPECT_EQ(Modules::IntParseFast(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(SavedData, DateStamps) {
  vg::Device::SetFixedLocalTime({2024, 2, 29, 23, 59, 59});
  Modules::SaveNewDateTime("GetKey");
  EXPECT_EQ(store().GetInt("GetKeyYear"), 2024);
  EXPECT_EQ(store().GetInt("GetKeyMonth"), 2);
  EXPECT_EQ(store().GetInt("GetKeyDay"), 29);
  EXPECT_EQ(store().GetInt("GetKeyHour"), 23);
  EXPECT_EQ(store().GetInt("GetKeyMinute"), 59);
  EXPECT_EQ(store().GetInt("GetKeySecond"), 59);
  // Now differs from the stamp in each part, so a part wrongly taken from the clock would show.
  // The weekday has to be that of the stored date, a Thursday, and not today's Sunday.
  vg::Device::SetFixedLocalTime({2025, 6, 1, 8, 0, 0});
  EXPECT_EQ(Modules::LoadOldDateTime("GetKey"), (LocalTime{2024, 2, 29, 23, 59, 59, 4}));
  // Never saved: now. Partly saved: the missing parts from now.
  EXPECT_EQ(Modules::LoadOldDateTime("GetSkis"), (LocalTime{2025, 6, 1, 8, 0, 0, 0}));
  store().SetInt("PartYear", 2023);
  // Only the year is stored, so the rest comes from the clock. The weekday is worked out for the
  // combined date: 1 June 2023 was a Thursday, hence 4.
  EXPECT_EQ(Modules::LoadOldDateTime("Part"), (LocalTime{2023, 6, 1, 8, 0, 0, 4}));
  // Not a real date-time: now.
  store().SetInt("PartMonth", 2);
  store().SetInt("PartDay", 30);
  // 30 February does not exist, so the whole stamp is given up. The stored year 2023 goes too,
  // although it was good by itself.
  EXPECT_EQ(Modules::LoadOldDateTime("Part"), (LocalTime{2025, 6, 1, 8, 0, 0, 0}));
}

}  // namespace
}  // namespace velgrim
