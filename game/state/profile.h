#pragma once
// The player's profile: every value of the record kept in the settings store, declared once
// in the table below. The same table declares the record's fields (game/state/modules.h),
// loads them at start-up, saves them and writes them into the state dump.
//
//   X(type, field, initial, key, form, load default, low, high)
//
// - initial: the record's value before the start-up load (a fresh record, tests).
// - key: the protected entry in the settings store (game/state/save_load_data.h).
// - form: how the value is stored (StoredForm below).
// - load default: what a missing entry, or one that fails the protection check or is not in
//   its form, loads as. Where it differs from the initial value the entry says so.
// - low, high: the range a loaded number is held to; for texts and names, high is the longest
//   kept (longer ones are cut there); for code lists, how many codes a list may hold (more or
//   fewer read as the default). Bounds may name tuning fields of the record: they are read
//   when the profile loads, after the tuning.
//
// Saving: SaveProfile(Modules::gameGuide) writes the entries of the fields named, each key
// once, in one transaction. Saves made while a ProfileSaveScope is open are written together
// when it closes, in one transaction: one logical save (a game over's coins, best score and
// track position) reaches the disk whole or not at all. Balances are saved by the wallet
// (game/state/wallet.h), never directly.
#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

// clang-format off
#define VELGRIM_PROFILE(X)                                                                                     \
  /* Progress totals. */                                                                                       \
  X(float, totalScore, 100, "SaveScore", RoundedInt, 100, 0, INT_MAX)       /* best score */                   \
  X(int, totalCoin, 0, "SaveCoin", Int, 0, 0, INT_MAX)                                                         \
  X(int, totalKey, 10, "SaveKey", Int, 0, 0, INT_MAX)                       /* starts at 10; loads 0 */        \
  X(int, totalSkis, 5, "SaveSkis", Int, 5, 0, Modules::maxHoverboard)       /* hoverboards */                  \
  X(int, totalHeadStart, 0, "SaveHeadStart", Int, 3, 0, Modules::maxHeadstart) /* starts at 0; loads 3 */     \
  X(int, totalScoreBooster, 0, "SaveScoreBooster", Int, 0, 0, Modules::maxScorebooster)                        \
  X(int, mysteryBoxesToOpen, 0, "SaveMysteryBox", Int, 0, 0, INT_MAX)      /* won, not yet opened */         \
  /* Hero and board in use, and what is owned. */                                                             \
  X(std::string, codeHeroUse, "001", "SaveBodyHero", Code, "001", 0, 3)                                        \
  X(std::string, codeSkisUse, "001", "SaveSkisHero", Code, "001", 0, 3)                                        \
  X(int, levelUpgradeRocket, 0, "SaveLevelRocket", Int, 0, 0, Modules::maxLevelItem)                           \
  X(int, levelUpgradePower, 0, "SaveLevelPower", Int, 0, 0, Modules::maxLevelItem)                             \
  X(int, levelUpgradeMagnet, 0, "SaveLevelMagnet", Int, 0, 0, Modules::maxLevelItem)                           \
  X(int, levelUpgradeXPoint, 0, "SaveLevelXPoint", Int, 0, 0, Modules::maxLevelItem)                           \
  X(int, levelUpgradeCable, 0, "SaveLevelCable", Int, 0, 0, Modules::maxLevelItem)                             \
  X(int, levelUpgradeSkis, 0, "SaveLevelSkis", Int, 0, 0, Modules::maxLevelItem)                               \
  X(StringList, listHeroUnlock, "001", "SaveHeroUnlock", CodeList, "001", 1, 1000)                             \
  X(StringList, listSkisUnlock, "001", "SaveSkisUnlock", CodeList, "001", 1, 1000)                             \
  X(std::string, bonusFacebook, "No", "SaveBonusFacebook", Text, "No", 0, 3)  /* "Yes" once paid */            \
  X(int, autoCheckLang, 1, "SaveCheckLanguage", Int, 1, 0, 1)             /* 1 until the device's is used */ \
  /* Settings; SaveSettings() writes these eight in this order. */                                             \
  X(int, indexLanguage, 0, "SaveSetLanguage", Language, 0, 0, INT_MAX)      /* stored as "EN", "DE" ... */      \
  X(int, volumeBackground, 1, "SaveSetVolumeBG", Int, 1, 0, 1)                                                 \
  X(int, volumeAction, 1, "SaveSetVolumeAT", Int, 1, 0, 1)                                                     \
  X(int, reducedEffect, 0, "SaveReducedEffect", Int, 0, 0, 2)                                                  \
  X(int, skyEffect, 0, "SaveSkyEffect", SavedOnly, 0, 0, 0)                 /* written, never read back */     \
  X(int, valueSensitivity, 60, "SaveSensitivity", Int, 60, 0, 100)                                             \
  X(int, countryEnemy, 1, "SaveCountryEnemy", Int, 1, 0, 1)                 /* 1 rivals by country */          \
  X(int, curvedWorld, 1, "SaveCurvedWorld", Int, 1, 0, 1)                                                      \
  X(int, clickRate, 0, "SaveRateGame", Int, 0, 0, 1)                                                           \
  X(int, coinMaxInvite, 5000, "SaveCheckInviteFB", Int, 5000, 0, 5000)      /* invite coins left today */      \
  /* Where the track resumes (written at the end of a run, Modules::UpdateIndexRunTerrain). */                 \
  X(int, indexTypeTerrain, 0, "SaveIndexTypeTerrain", Int, 0, 0, INT_MAX)                                      \
  X(int, indexRunTerrain, 0, "SaveIndexRunTerrain", Int, 0, INT_MIN, INT_MAX)                                  \
  X(float, pointRunTerrain, 0, "SavePointRunTerrain", Thousandths, 0, 0, 0)                                    \
  X(float, pointHeroTerrain, 0, "SavePointHeroTerrain", Thousandths, 0, 0, 0)                                  \
  X(std::string, listCodeTerrain, "", "SaveCodeRunTerrain", Text, "", 0, 4096)                                 \
  /* Guide, missions and challenges. */                                                                        \
  X(std::string, gameGuide, "YES", "SaveGameGuide", Text, "YES", 0, 3)      /* "NO" once played */             \
  X(std::string, dataMissionsUse, "", "SaveDataMissions", Text, "", 0, 1024)                                   \
  X(std::string, dataChallengeUse, "", "SaveDataChallenge", Text, "", 0, 1024)                                 \
  X(std::string, dataMissionsOld, "", "SaveDataMissionsOld", Text, "", 0, 1024)                                \
  X(std::string, dataChallengeOld, "", "SaveDataChallengeOld", Text, "", 0, 1024)                              \
  /* Online race: spaces removed; empty: "Play" / "Room" and a number 0..999, not saved. */                    \
  X(std::string, namePlayOnline, "", "NetworkNamePlay", Name, "Play", 0, 24)                                   \
  X(std::string, nameRoomOnline, "", "NetworkNameRoom", Name, "Room", 0, 24)                                   \
  /* Three ints under one key, "bonusFirst;bonusWin;totalWin". */                                              \
  X(int, bonusFirst, 0, "SaveBonusWinFirst", IntPart, 0, 0, 1)              /* first-game bonus given */       \
  X(int, bonusWin, 0, "SaveBonusWinFirst", IntPart, 0, 0, 3)                /* online-win milestone paid */    \
  X(int, totalWin, 0, "SaveBonusWinFirst", IntPart, 0, 0, 100)              /* online races won */
// clang-format on

namespace velgrim {

enum class StoredForm {
  Int,          // decimal digits, "-" in front when negative
  RoundedInt,   // a float kept as the nearest int (halves to even)
  Thousandths,  // a float kept as the nearest int to value x 1000
  Code,         // a three-digit hero or board code
  CodeList,     // codes joined by ";"
  Text,         // as it is
  Name,         // as it is; spaces are dropped when it loads
  Language,     // the language's short code in the text table
  IntPart,      // one of the ints joined by ";" under a key several fields share
  SavedOnly,    // written with the others of its group, never read back
};

using StringList = std::vector<std::string>;

// One entry of the table.
struct ProfileEntry {
  const char* field;
  const char* key;
  StoredForm form;
  const void* address;  // the record's field
};
const std::vector<ProfileEntry>& ProfileEntries();

// Writes the entries of the given record fields, each key once, in the order given (inside a
// scope: when it closes). A field that is not in the table is a programming error (logged).
void SaveProfileFields(std::initializer_list<const void*> fields);
template <class... Fields>
void SaveProfile(const Fields&... fields) {
  SaveProfileFields({static_cast<const void*>(&fields)...});
}
// The eight settings entries, in their order (the settings and language dialogs).
void SaveSettings();

// Holds back the saves made while it is open and writes them, each key once, when the
// outermost scope closes.
class ProfileSaveScope {
 public:
  ProfileSaveScope();
  ~ProfileSaveScope();
  ProfileSaveScope(const ProfileSaveScope&) = delete;
  ProfileSaveScope& operator=(const ProfileSaveScope&) = delete;
};

// Fills the record's profile fields from the store (the start-up load, Modules::LoadDataSave,
// runs this inside its steps).
void LoadProfileEntries();

}  // namespace velgrim
