#pragma once
// Modules: the one global record every component of the game reads and writes.
//
// Fields are listed once, in the tables below, with their type and initial value; the same
// tables declare them, reset them (tests, a fresh record) and write the state dump, so a field
// added here is everywhere at once. Three kinds of field have tables of their own:
//  - the profile (game/state/profile.h): persisted values with their stored keys and forms,
//    loaded by LoadDataSave() at start-up;
//  - tuning (VELGRIM_MODULES_TUNED below): constants of the run whose values come from
//    assets/tuning/run.json (game/state/run_tuning.h);
//  - the run (VELGRIM_MODULES_VALUES): put back before each run by ResetRun().
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/device/device.h"
#include "engine/render/textures.h"
#include "game/state/profile.h"

namespace vg {
class Object;
struct AudioClip;   // engine/audio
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
// colours and lists of them) that is neither persisted nor tuning. With the profile and the
// tuned fields, these are what the state dump writes.
#define VELGRIM_MODULES_VALUES(X)                                                                  \
  X(int, versionCode, 2)              /* data version of the saved track position */               \
  X(int, totalUseGame, 0)             /* game starts, up to 1000 ("SaveTotalUseGame", start-up) */ \
  /* Current run (ResetRun puts the first group back before each run). */                          \
  X(StatusGame, statusGame, StatusGame::menu)                                                      \
  X(float, speedAddMoreUse, 1)                                                                     \
  X(int, coinPlayer, 0)                                                                            \
  X(float, scorePlayer, 0)                                                                         \
  X(int, xPointPlayer, 1)                                                                          \
  X(int, numberXpoint, 1)                                                                          \
  X(int, timeSaveMe, 0)               /* continues used in this run */                             \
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
  X(float, oldTime, 0)                                                                             \
  X(bool, showScorePlay, false)                                                                    \
  X(bool, runGameOverEffect, false)                                                                \
  X(bool, getPointFirst, false)                                                                    \
  X(bool, runAffterDownBonus, false)                                                               \
  X(bool, startViewOnline, false)                                                                  \
  X(float, totalScoreNow, 0)                                                                       \
  X(vg::Vec2, KTCScenes, 480, 800)    /* reference screen size */                                  \
  X(std::string, codeHeroReward, "002")                                                            \
  /* Missions and challenges. */                                                                   \
  X(bool, newMissions, false)                                                                      \
  X(bool, newChallenge, false)                                                                     \
  X(std::string, dataMissionsNew, "")                                                              \
  X(std::string, dataChallengeNew, "")                                                             \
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
  X(int, stepGuide, 0)                /* step of the first run's swipe guide */                    \
  /* Social network. */                                                                            \
  X(std::string, fbID, "Null")                                                                     \
  X(std::string, fbLinkAvatar, "Null")                                                             \
  X(std::string, fbName, "Null")                                                                   \
  X(StringList, fbAvatarEnemy)                                                                     \
  X(StringList, fbNameEnemy)                                                                       \
  X(FloatList, fbHighScore)           /* rival scores, best first: the last is next to beat */     \
  X(int, coinBonusInvite, 300)                                                                     \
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
  X(std::string, linkPrivacyPolicy, VELGRIM_LOCAL_SERVER "Others/PrivacyPolicy.html")              \
  /* Rewards. */                                                                                   \
  X(std::string, itemBonusViewAds, "Skis")  /* "Skis", "Key" or "DoubleCoins" */                   \
  X(vg::Vec2, numberSkisBonus, 1, 3)                                                               \
  X(vg::Vec2, numberKeyBonus, 1, 2)                                                                \
  X(std::string, nextPageOpenBox, "ShowAchievement")  /* or "ShopItems" */                         \
  X(bool, autoTapPlay, false)                                                                      \
  /* Online race. */                                                                               \
  X(StringList, listNamePlayer)                                                                    \
  X(int, winNow, 0)                                                                                \
  X(int, loseNow, 0)                                                                               \
  X(int, failNow, 0)

// X(type, name, value from the run tuning t) for the record's tuning constants (and the two
// run fields whose start value is tuning). The record keeps their names; assets/tuning/run.json
// keeps their values.
#define VELGRIM_MODULES_TUNED(X)                                                                   \
  X(float, speedGame, t.startSpeed)           /* run field: the track's speed factor */            \
  X(float, pitchCoin, t.coinPitchHighest)     /* run field: the coin sound's pitch */              \
  X(vg::Vec2, timeUseSkis, t.hoverboard)      /* duration ranges, seconds */                       \
  X(vg::Vec2, timeUsePower, t.sneakers)                                                            \
  X(vg::Vec2, timeUseMagnet, t.magnet)                                                             \
  X(vg::Vec2, timeUseRocket, t.jetpack)                                                            \
  X(vg::Vec2, timeUseXPoint, t.doublePoints)                                                       \
  X(vg::Vec2, timeUseCable, t.hoverbike)                                                           \
  X(float, timeAddPerLevel, t.perUpgradeLevel)                                                     \
  X(int, maxLevelItem, t.highestUpgradeLevel)                                                      \
  X(int, maxHoverboard, t.maxHoverboards)                                                          \
  X(int, maxHeadstart, t.maxHeadStarts)                                                            \
  X(int, maxScorebooster, t.maxScoreBoosters)                                                      \
  X(float, maxSpeedGame, t.topSpeed)                                                               \
  X(float, moreSpeedAni, t.extraRunAnimation)                                                      \
  X(float, maxSpeedAni, t.topRunAnimation)                                                         \
  X(int, timeFarEnemy, t.chaserFallsBackAfter)                                                     \
  X(float, speedSlowCollider, t.afterSlowingHit)                                                   \
  X(float, speedAddUseRocket, t.flightFactor)                                                      \
  X(float, rangeReborn, t.clearedOnContinue)                                                       \
  X(float, rangeRunObj, t.movingBarriersStart)                                                     \
  X(float, rangeShowCoin, t.coinsShown)                                                            \
  X(float, rangeTakeOff, t.itemsReact)                                                             \
  X(float, rangeHireBack, t.hiddenBehind)                                                          \
  X(float, timeShowChest, t.bonusSceneCamera)                                                      \
  X(std::string, codeSkisReward, t.firstGameBonusBoard)                                            \
  X(float, maxPitchCoin, t.coinPitchHighest)                                                       \
  X(float, minPitchCoin, t.coinPitchLowest)                                                        \
  X(float, numChangePith, t.coinPitchStep)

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
  X(vg::TextureId, fbEnemyAvatar, vg::kNoTexture)  /* the race opponent's, when it sent one */     \
  X(vg::Object*, networkManager, nullptr)          /* the room manager's object */                 \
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
#define VELGRIM_DECLARE_PROFILE_FIELD(type, name, initial, ...) static inline type name{initial};
#define VELGRIM_DECLARE_TUNED_FIELD(type, name, value) static inline type name{};
  VELGRIM_MODULES_VALUES(VELGRIM_DECLARE_FIELD)
  VELGRIM_PROFILE(VELGRIM_DECLARE_PROFILE_FIELD)
  VELGRIM_MODULES_TUNED(VELGRIM_DECLARE_TUNED_FIELD)
  VELGRIM_MODULES_REFERENCES(VELGRIM_DECLARE_FIELD)
#undef VELGRIM_DECLARE_PROFILE_FIELD
#undef VELGRIM_DECLARE_TUNED_FIELD

  // Puts every field back to its initial value, the tuned ones from the game's run tuning (a
  // fresh process; tests). The program calls it once before anything reads the record.
  static void ResetToInitialValues();
  // The tuned fields from the given tuning (tests try other values with it).
  static void ApplyRunTuning(const struct RunTuning& t);
  // The run's fields back to where every run starts (before each run, and the preview's).
  static void ResetRun();

  // --- Saved data (game/state/saved_data.cpp; the profile table says what is kept).
  // The start-up load: the cipher key, the version migration, every profile entry, the
  // language, the day change and the generated names.
  static void LoadDataSave();
  // Six plain entries firstSave + "Year" … "Second" with the local time now; flushes.
  static void SaveNewDateTime(const std::string& firstSave);
  // The stamp saved under firstSave; each missing part is taken from the local time now, and a
  // stamp that is not a real date-time reads as now.
  static vg::LocalTime LoadOldDateTime(const std::string& firstSave);
  // result * 10 + (c - '0') for every character, without any checking: "" gives 0, and a
  // non-digit gives a wrong number (wrapping like 32-bit arithmetic, never undefined).
  static int IntParseFast(const std::string& value);

  // --- Sounds (game/state/sounds.cpp).
  // One-shot effect on the first free source of audioSource (the first source when all are
  // busy); nothing for a missing clip or with effects off. Coin sounds ride a rising pitch and
  // are dropped when they come closer than 0.1 s.
  static void PlayAudioClipFree(vg::AudioClip* audio, bool typeCoin = false);
  // Music: the target object's own source, looping, at the music volume.
  static void PlayAudioClipLoop(vg::AudioClip* audio, vg::Object* target);
  // The mixer's music and effect groups follow volumeBackground and volumeAction (0 mutes).
  static void ApplyVolumeSettings();

  // --- Track (game/track/terrain_controller.cpp). Stores the main chain's resume point.
  static void UpdateIndexRunTerrain();

  // --- Missions and challenges (game/goals/goal_rules.cpp).
  // The run's goal fields from the active texts: the mission's token, count and reward, the
  // challenge's letters and a reward amount drawn for this run; nothing collected yet. An
  // active text that is no offer the game can count counts as none.
  static void ResetMissions();
  static void ResetChallenge();
  // The run panels: the mission's token icon and "collected/needed", the challenge's word with
  // the letters collected so far in yellow.
  static void UpdateValueMissions();
  static void UpdateValueChallenge();
  // Pays a reward (kind 0 coins, 1 keys, 2 hoverboards, 3 head starts, 4 score boosters)
  // through the wallet and shows it on the reward panel with its title (none when empty).
  // Coins are at least 100, rounded to a hundred (halves to even). Returns what was paid; 0
  // for a kind outside 0..4.
  static int BonusMissionsChallenge(int kind, const std::string& title, int amount);

 private:
  friend std::string DumpStateJson();
  friend class RunRules;  // the run's rules keep the banner state here
  VELGRIM_MODULES_PRIVATE_VALUES(VELGRIM_DECLARE_FIELD)
#undef VELGRIM_DECLARE_FIELD
};

// The score server's and the link server's base addresses (ending in "/") are settings; the
// record's links are made from them. Before any call they point at the local servers.
void ApplyServerAddresses(const std::string& scoreServerBase, const std::string& linkServerBase);
const std::string& DefaultServerBase();

}  // namespace velgrim
