#pragma once
// Modules: the one global record every component of the game reads and writes.
//
// Fields are listed once, in the tables below, with their type and initial value; the same
// tables declare them, reset them (tests, a fresh record) and write the state dump, so a field
// added here is everywhere at once. Persisted fields are overwritten by LoadDataSave() at
// start-up; run fields by the reset before each run.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/device/device.h"
#include "engine/render/textures.h"

namespace vg {
class Object;
class AudioClip;    // engine/audio
class AudioSource;  // engine/audio
}  // namespace vg

namespace velgrim {

enum class StatusGame {
  menu = 0,         // main page shown, no run
  start = 1,        // start animation: hero and chaser move to their running places
  play = 2,         // running
  pause = 3,        // never set: pausing stops the game clock instead
  flyScene = 4,     // carried by a balloon
  over = 5,         // crashed or fell; save-me or game over follows
  bonusEffect = 6,  // being led onto the bonus road
  stop = 7,         // frozen for good (online race decided)
};

// A mission or challenge entry as the loader registers it: its icon and its model.
struct MissionDisplay {
  vg::TextureId icon = vg::kNoTexture;
  vg::Object* model = nullptr;
  std::string value;  // challenge entries: the letter the model shows
};

using StringList = std::vector<std::string>;
using FloatList = std::vector<float>;

// The score and link servers' base address until ApplyServerAddresses sets others.
#define VELGRIM_LOCAL_SERVER "http://127.0.0.1:8080/"

// clang-format off
// X(type, name, initial value...) for every field of plain type (numbers, flags, texts, pairs,
// colours and lists of them). These are what the state dump writes.
#define VELGRIM_MODULES_VALUES(X)                                                                  \
  /* Progress totals (persisted). */                                                               \
  X(int, versionCode, 2)              /* data version of the saved track position */               \
  X(int, totalCoin, 0)                                                                             \
  X(int, totalKey, 10)                /* the load default is 0 */                                  \
  X(float, totalScore, 100)           /* best score; stored as a rounded int */                    \
  X(int, totalSkis, 5)                /* hoverboards */                                            \
  X(int, totalHeadStart, 0)           /* the load default is 3 */                                  \
  X(int, totalScoreBooster, 0)                                                                     \
  X(int, bonusFirst, 0)               /* 1 once the first-game bonus was given */                  \
  X(int, bonusWin, 0)                 /* online-win milestone rewarded: 0, 1 (3), 2 (10), 3 (30) */ \
  X(int, totalWin, 0)                 /* online races won, up to 100 */                            \
  X(int, clickRate, 0)                /* 1 once the store page was opened from the rate prompt */  \
  X(int, totalUseGame, 0)             /* game starts, up to 1000 */                                \
  /* Current run (reset before each run). */                                                       \
  X(StatusGame, statusGame, StatusGame::menu)                                                      \
  X(float, speedGame, 0.78f)                                                                       \
  X(float, speedAddMoreUse, 1)                                                                     \
  X(int, coinPlayer, 0)                                                                            \
  X(float, scorePlayer, 0)                                                                         \
  X(int, xPointPlayer, 1)                                                                          \
  X(int, numberXpoint, 1)                                                                          \
  X(int, timeSaveMe, 0)               /* continues used; the next costs 2^timeSaveMe keys */       \
  X(int, totalMysteryBox, 0)                                                                       \
  X(bool, useSkis, false)                                                                          \
  X(bool, usePower, false)                                                                         \
  X(bool, useMagnet, false)                                                                        \
  X(bool, useRocket, false)                                                                        \
  X(bool, useJumper, false)                                                                        \
  X(bool, useXPoint, false)                                                                        \
  X(bool, useCable, false)                                                                         \
  X(bool, useBonus, false)                                                                         \
  X(bool, allowUseHoverbike, true)                                                                 \
  X(int, distanceEnemy, 1)            /* chaser: 0 caught, 1 close behind, 2 far */                \
  X(bool, startBonusRoad, false)                                                                   \
  X(float, pitchCoin, 0.95f)                                                                       \
  X(float, oldTime, 0)                                                                             \
  X(bool, showScorePlay, false)                                                                    \
  X(bool, runGameOverEffect, false)                                                                \
  X(bool, getPointFirst, false)                                                                    \
  X(bool, runAffterDownBonus, false)                                                               \
  X(bool, startViewOnline, false)                                                                  \
  X(float, totalScoreNow, 0)                                                                       \
  /* Power-up durations (seconds, x..y) and upgrade levels (persisted). */                         \
  X(vg::Vec2, timeUseSkis, 10, 12)                                                                 \
  X(vg::Vec2, timeUsePower, 5, 10)                                                                 \
  X(vg::Vec2, timeUseMagnet, 5, 10)                                                                \
  X(vg::Vec2, timeUseRocket, 5, 10)                                                                \
  X(vg::Vec2, timeUseXPoint, 5, 10)                                                                \
  X(vg::Vec2, timeUseCable, 5, 10)                                                                 \
  X(int, levelUpgradePower, 0)                                                                     \
  X(int, levelUpgradeMagnet, 0)                                                                    \
  X(int, levelUpgradeRocket, 0)                                                                    \
  X(int, levelUpgradeXPoint, 0)                                                                    \
  X(int, levelUpgradeCable, 0)                                                                     \
  X(int, levelUpgradeSkis, 0)                                                                      \
  X(int, maxLevelItem, 10)                                                                         \
  X(float, timeAddPerLevel, 3)                                                                     \
  X(int, maxHoverboard, 9999)                                                                      \
  X(int, maxHeadstart, 10)                                                                         \
  X(int, maxScorebooster, 7)                                                                       \
  /* Speeds, distances and shared tuning. */                                                       \
  X(float, maxSpeedGame, 1.5f)                                                                     \
  X(float, moreSpeedAni, 0)                                                                        \
  X(float, maxSpeedAni, 1.75f)                                                                     \
  X(int, timeFarEnemy, 5)                                                                          \
  X(float, speedSlowCollider, 0)                                                                   \
  X(float, speedAddUseRocket, 2)                                                                   \
  X(float, rangeReborn, 100)                                                                       \
  X(float, rangeRunObj, 100)                                                                       \
  X(float, rangeShowCoin, 50)                                                                      \
  X(float, rangeTakeOff, 30)                                                                       \
  X(float, rangeHireBack, 10)                                                                      \
  X(float, timeShowChest, 1.5f)                                                                    \
  X(vg::Vec2, KTCScenes, 480, 800)    /* reference screen size */                                  \
  /* Hero, board and collection (persisted). */                                                    \
  X(std::string, codeHeroUse, "001")                                                               \
  X(std::string, codeSkisUse, "001")                                                               \
  X(StringList, listHeroUnlock, "001")                                                             \
  X(StringList, listSkisUnlock, "001")                                                             \
  X(std::string, codeSkisReward, "002")                                                            \
  X(std::string, codeHeroReward, "002")                                                            \
  /* Settings (persisted). */                                                                      \
  X(int, indexLanguage, 0)                                                                         \
  X(int, autoCheckLang, 1)                                                                         \
  X(int, volumeBackground, 1)                                                                      \
  X(int, volumeAction, 1)                                                                          \
  X(int, reducedEffect, 0)                                                                         \
  X(int, skyEffect, 0)                                                                             \
  X(int, valueSensitivity, 60)                                                                     \
  X(int, countryEnemy, 1)             /* 1 rivals from the country, 0 from friends */              \
  X(int, curvedWorld, 1)                                                                           \
  /* Track position (persisted). */                                                                \
  X(int, indexTypeTerrain, 0)                                                                      \
  X(int, indexRunTerrain, 0)                                                                       \
  X(float, pointRunTerrain, 0)                                                                     \
  X(float, pointHeroTerrain, 0)                                                                    \
  X(std::string, listCodeTerrain, "")                                                              \
  /* Missions and challenges. */                                                                   \
  X(bool, newMissions, false)                                                                      \
  X(bool, newChallenge, false)                                                                     \
  X(std::string, dataMissionsUse, "")                                                              \
  X(std::string, dataChallengeUse, "")                                                             \
  X(std::string, dataMissionsNew, "")                                                              \
  X(std::string, dataChallengeNew, "")                                                             \
  X(std::string, dataMissionsOld, "")                                                              \
  X(std::string, dataChallengeOld, "")                                                             \
  X(int, indexItemMissions, 0)                                                                     \
  X(int, totalItemMissions, 0)                                                                     \
  X(int, runItemMissions, 0)                                                                       \
  X(int, indexBonusMissions, 0)                                                                    \
  X(int, totalBonusMissions, 0)                                                                    \
  X(int, indexBonusChallenge, 0)                                                                   \
  X(int, totalBonusChallenge, 0)                                                                   \
  X(StringList, listTextRequire)                                                                   \
  X(StringList, listTextColect)                                                                    \
  X(bool, autoGetMissions, true)                                                                   \
  X(bool, autoGetChallenge, true)                                                                  \
  /* Guide (first-run tutorial). */                                                                \
  X(std::string, gameGuide, "YES")                                                                 \
  X(int, stepGuide, 0)                                                                             \
  /* Social network. */                                                                            \
  X(std::string, fbID, "Null")                                                                     \
  X(std::string, fbLinkAvatar, "Null")                                                             \
  X(std::string, fbName, "Null")                                                                   \
  X(StringList, fbAvatarEnemy)                                                                     \
  X(StringList, fbNameEnemy)                                                                       \
  X(FloatList, fbHighScore)           /* rival scores, best first: the last is next to beat */     \
  X(std::string, bonusFacebook, "No")                                                              \
  X(int, coinBonusInvite, 300)                                                                     \
  X(int, coinMaxInvite, 5000)         /* invite coins left today */                                \
  X(vg::Color, colorListLine, 235.0f / 255, 235.0f / 255, 235.0f / 255, 1)                         \
  /* Score service and links (addresses are settings: ApplyServerAddresses). */                    \
  X(std::string, linkPost, VELGRIM_LOCAL_SERVER "PostScoreVG.php")                                 \
  X(std::string, linkGet, VELGRIM_LOCAL_SERVER "GetScoreVG.php")                                   \
  X(std::string, linkGetCountry, VELGRIM_LOCAL_SERVER "GetScoreCountryVG.php")                     \
  X(std::string, linkGetDataMultiplayer, VELGRIM_LOCAL_SERVER "GetDataMultiplayerVG.php")          \
  X(std::string, linkGetMissions, VELGRIM_LOCAL_SERVER "GetMissions.php")                          \
  X(std::string, linkGetChallenge, VELGRIM_LOCAL_SERVER "GetChallenge.php")                        \
  X(float, requestTime, 0.1f)                                                                      \
  X(float, maxTime, 10)                                                                            \
  X(std::string, linkChange, VELGRIM_LOCAL_SERVER "Others/ChangeLink.php")                         \
  X(std::string, linkStoreGame, "?index=0")                                                        \
  X(std::string, linkIconGame, VELGRIM_LOCAL_SERVER "Others/Icons/IconQuobbly.png")                \
  /* Rewards. */                                                                                   \
  X(std::string, itemBonusViewAds, "Skis")  /* "Skis", "Key" or "DoubleCoins" */                   \
  X(vg::Vec2, numberSkisBonus, 1, 3)                                                               \
  X(vg::Vec2, numberKeyBonus, 1, 2)                                                                \
  X(std::string, nextPageOpenBox, "ShowAchievement")  /* or "ShopItems" */                         \
  X(bool, autoTapPlay, false)                                                                      \
  /* Online race. */                                                                               \
  X(std::string, namePlayOnline, "")                                                               \
  X(std::string, nameRoomOnline, "")                                                               \
  X(StringList, listNamePlayer)                                                                    \
  X(int, winNow, 0)                                                                                \
  X(int, loseNow, 0)                                                                               \
  X(int, failNow, 0)                                                                               \
  /* Audio. */                                                                                     \
  X(float, maxPitchCoin, 0.95f)                                                                    \
  X(float, minPitchCoin, 0.75f)                                                                    \
  X(float, numChangePith, 0.04f)

// Private values of the record, used only by its own operations.
#define VELGRIM_MODULES_PRIVATE_VALUES(X)                                                          \
  X(int, oldTypeMessage, 2)           /* type of the last bonus-road or win/lose banner */         \
  X(float, oldTimePlayCoin, 0)        /* time the coin sound last played */

// References to scene objects and resources, registered by their owners (none at first).
// Texts, panels, dialogs and particle effects are the scene objects that carry them.
#define VELGRIM_MODULES_REFERENCES(X)                                                              \
  X(std::vector<vg::Object*>, listHeroUse)                                                         \
  X(std::vector<vg::Object*>, listSkisUse)                                                         \
  X(vg::Object*, mainCharacter, nullptr)                                                           \
  X(vg::Object*, itemShoeLeft, nullptr)                                                            \
  X(vg::Object*, itemShoeRight, nullptr)                                                           \
  X(vg::Object*, itemMagnet, nullptr)                                                              \
  X(vg::Object*, itemRocket, nullptr)                                                              \
  X(vg::Object*, itemCable, nullptr)                                                               \
  X(std::vector<MissionDisplay>, listMissions)                                                     \
  X(std::vector<MissionDisplay>, listChallenge)                                                    \
  X(vg::TextureId, fbMyAvatar, vg::kNoTexture)                                                     \
  X(vg::TextureId, fbEnemyAvatar, vg::kNoTexture)                                                  \
  X(vg::Object*, facebookController, nullptr)                                                      \
  X(vg::Object*, networkManager, nullptr)                                                          \
  X(std::vector<vg::AudioSource*>, audioSource)                                                    \
  X(vg::AudioClip*, audioBackgrond, nullptr)                                                       \
  X(vg::AudioClip*, audioRoadBonus, nullptr)                                                       \
  X(vg::AudioClip*, audioButton, nullptr)                                                          \
  X(vg::AudioClip*, audioTapPlay, nullptr)                                                         \
  X(vg::AudioClip*, audioOpenBox, nullptr)                                                         \
  X(vg::AudioClip*, audioSwipeMove, nullptr)                                                       \
  X(vg::AudioClip*, audioSwipeUp, nullptr)                                                         \
  X(vg::AudioClip*, audioSwipeDown, nullptr)                                                       \
  X(vg::AudioClip*, audioUpSkis, nullptr)                                                          \
  X(vg::AudioClip*, audioCollider, nullptr)                                                        \
  X(vg::AudioClip*, audioColliderDie, nullptr)                                                     \
  X(vg::AudioClip*, audioSurprise, nullptr)                                                        \
  X(vg::AudioClip*, audioShowMessage, nullptr)                                                     \
  X(vg::AudioClip*, audioRocket, nullptr)                                                          \
  X(vg::AudioClip*, audioCable, nullptr)                                                           \
  X(vg::AudioClip*, audioTrapoline, nullptr)                                                       \
  X(vg::AudioClip*, audioBrokenGlass, nullptr)                                                     \
  X(vg::AudioClip*, audioParReborn, nullptr)                                                       \
  X(vg::AudioClip*, audioParColSkis, nullptr)                                                      \
  X(vg::AudioClip*, audioBonusText, nullptr)                                                       \
  X(vg::AudioClip*, audioEatBonusBox, nullptr)                                                     \
  X(vg::AudioClip*, audioPoStart, nullptr)                                                         \
  X(vg::AudioClip*, audioPoNear, nullptr)                                                          \
  X(vg::AudioClip*, audioPoFar, nullptr)                                                           \
  /* Page containers. */                                                                           \
  X(vg::Object*, containMainGame, nullptr)                                                         \
  X(vg::Object*, containHeroConstruct, nullptr)                                                    \
  X(vg::Object*, containAchievement, nullptr)                                                      \
  X(vg::Object*, containShopItem, nullptr)                                                         \
  X(vg::Object*, containHighScore, nullptr)                                                        \
  X(vg::Object*, containOpenBox, nullptr)                                                          \
  /* Run interface texts. */                                                                       \
  X(vg::Object*, textCoinPlay, nullptr)                                                            \
  X(vg::Object*, textScorePlay, nullptr)                                                           \
  X(vg::Object*, textXPointPlay, nullptr)                                                          \
  X(vg::Object*, textHighScore, nullptr)                                                           \
  X(vg::Object*, textDebug, nullptr)                                                               \
  /* Run interface panels. */                                                                      \
  X(vg::Object*, panelShowEatItemsLeft, nullptr)                                                   \
  X(vg::Object*, panelShowEatItemsRight, nullptr)                                                  \
  X(vg::Object*, panelEffectAddPoint, nullptr)                                                     \
  X(vg::Object*, panelHighScoreNow, nullptr)                                                       \
  X(vg::Object*, panelViewEnemy, nullptr)                                                          \
  X(vg::Object*, panelGameGuide, nullptr)                                                          \
  X(vg::Object*, panelMissions, nullptr)                                                           \
  X(vg::Object*, panelChallenge, nullptr)                                                          \
  X(vg::Object*, panelBonus, nullptr)                                                              \
  X(vg::Object*, panelCrackGlass, nullptr)                                                         \
  X(vg::Object*, containMesItems, nullptr)                                                         \
  X(vg::Object*, containButtonBuy, nullptr)                                                        \
  X(vg::Object*, containEffectAddPoint, nullptr)                                                   \
  X(vg::Object*, panelBGEffectBonus, nullptr)                                                      \
  X(vg::Object*, panelTextEffectBonus, nullptr)                                                    \
  X(vg::Object*, panelTextEffectWinLose, nullptr)                                                  \
  X(vg::Object*, parentResultOnline, nullptr)                                                      \
  X(vg::Object*, panelFakeCity, nullptr)                                                           \
  /* Dialogs. */                                                                                   \
  X(vg::Object*, mesSaveMeBox, nullptr)                                                            \
  X(vg::Object*, mesNotEnoughKey, nullptr)                                                         \
  X(vg::Object*, bonusFirstBox, nullptr)                                                           \
  X(vg::Object*, resultOnlineBox, nullptr)                                                         \
  /* Particle effects. */                                                                          \
  X(vg::Object*, parReborn, nullptr)                                                               \
  X(vg::Object*, parSkisCollider, nullptr)                                                         \
  X(vg::Object*, parSpeedFly, nullptr)                                                             \
  /* Pools and resources. */                                                                       \
  X(vg::Object*, listResources, nullptr)                                                           \
  X(vg::Object*, poolTerrains, nullptr)                                                            \
  X(vg::Object*, poolOthers, nullptr)                                                              \
  /* Icons. */                                                                                     \
  X(std::vector<vg::TextureId>, listIconItem)                                                      \
  X(std::vector<vg::TextureId>, listIconBonus)                                                     \
  X(vg::TextureId, iconHeadStart, vg::kNoTexture)                                                  \
  X(vg::TextureId, iconScoreBooster, vg::kNoTexture)                                               \
  X(vg::TextureId, iconAvatarNull, vg::kNoTexture)
// clang-format on

std::string DumpStateJson();

class Modules {
 public:
#define VELGRIM_DECLARE_FIELD(type, name, ...) static inline type name{__VA_ARGS__};
  VELGRIM_MODULES_VALUES(VELGRIM_DECLARE_FIELD)
  VELGRIM_MODULES_REFERENCES(VELGRIM_DECLARE_FIELD)

  // Puts every field back to its initial value (a fresh process; tests).
  static void ResetToInitialValues();

  // --- Saved data. Each save writes its field(s) with protection and flushes the store.
  static void LoadDataSave();
  static void SaveScore();
  static void SaveCoin();
  static void SaveKey();
  static void SaveSkis();
  static void SaveHeadStart();
  static void SaveScoreBooster();
  static void SaveBodyHero();
  static void SaveSkisHero();
  static void SaveLevelRocket();
  static void SaveLevelPower();
  static void SaveLevelMagnet();
  static void SaveLevelXPoint();
  static void SaveLevelCable();
  static void SaveLevelSkis();
  static void SaveListHeroUnlock();
  static void SaveListSkisUnlock();
  static void SaveBonusFacebook();
  static void SaveCheckLanguage();
  static void SaveSettingValue();
  static void SaveRateGame();
  static void SaveCheckInviteFB();
  static void SaveIndexTypeTerrain();
  static void SaveIndexRunTerrain();
  static void SavePointRunTerrain();
  static void SavePointHeroTerrain();
  static void SaveCodeRunTerrain();
  static void SaveGameGuide();
  static void SaveDataMissions();
  static void SaveDataChallenge();
  static void SaveDataMissionsOld();
  static void SaveDataChallengeOld();
  static void SaveNetworkNamePlay();
  static void SaveNetworkNameRoom();
  static void SaveBonusWinFirst();
  // Six plain entries firstSave + "Year" … "Second" with the local time now; flushes.
  static void SaveNewDateTime(const std::string& firstSave);
  // The stamp saved under firstSave; each missing part is taken from the local time now, and a
  // stamp that is not a real date-time reads as now.
  static vg::LocalTime LoadOldDateTime(const std::string& firstSave);
  // result * 10 + (c - '0') for every character, without any checking: "" gives 0, and a
  // non-digit gives a wrong number (wrapping like 32-bit arithmetic, never undefined).
  static int IntParseFast(const std::string& value);

  // --- Track (game/track/terrain_controller.cpp). Stores the main chain's resume point.
  static void UpdateIndexRunTerrain();

 private:
  friend std::string DumpStateJson();
  friend class RunRules;  // the run's rules keep the sound and banner state here
  VELGRIM_MODULES_PRIVATE_VALUES(VELGRIM_DECLARE_FIELD)
#undef VELGRIM_DECLARE_FIELD
};

// The score server's and the link server's base addresses (ending in "/") are settings; the
// record's links are made from them. Before any call they point at the local servers.
void ApplyServerAddresses(const std::string& scoreServerBase, const std::string& linkServerBase);
const std::string& DefaultServerBase();

}  // namespace velgrim
