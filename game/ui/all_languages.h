#pragma once
// The localized text table: every text the player reads, in the 11 interface languages.
//
// The texts live in assets/texts/all_languages.json and are read once, before first use
// (EnsureBuilt). Every entry holds one string per language, in the order of listLangShort;
// a page reads element indexLanguage of the entry it shows. The game cannot run without its
// texts, so a missing or damaged file is a TextTableError naming the file and the entry.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/render/textures.h"
#include "engine/text/text.h"

namespace velgrim {

inline constexpr int kLanguageCount = 11;
inline constexpr int kDefaultCoinBonusInvite = 300;

using LangText = std::array<std::string, kLanguageCount>;  // one string per language
using LangRows = std::vector<LangText>;                     // one LangText per kind

class TextTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Plain entries: read from the "texts" object of the data file.
#define VELGRIM_LANG_TEXTS(X)                                                                            \
  X(menuWaitMoment) X(menuTapToPlay) X(menuGetFree) X(menuOn) X(menuOff) X(menuLow) X(menuMedium)         \
  X(menuHigh) X(menuFriend) X(menuCountry) X(menuApply) X(menuCancel) X(menuUpVideo) X(menuMissions)      \
  X(menuRecord) X(menuVideoSaved) X(menuVideoCopied) X(menuVideoNone)                                        \
  X(menuChallenge) X(menuTitleMissions) X(menuTitleChallenge) X(menuNoMissions) X(menuNoChallenge)        \
  X(menuNoteMissions) X(menuNoteChallenge) X(menuTopRun) X(menuHero) X(menuShop) X(menuOnline)            \
  X(menuPlay) X(menuGetHoverboard) X(menuGetKeys) X(menuShare) X(menuButtonShare) X(menuNoteShare)        \
  X(menuInvite) X(menuButtonInvite) X(menuFindOpponents) X(menuRate) X(menuButtonRate) X(menuNoteRate)    \
  X(menuNoteHoverboard) X(menuNoteKeys) X(menuPleaseWait) X(menuClickView) X(adsSponsored) X(adsHouseNote)  \
  X(adsWatchToEnd) X(adsRewardEarned) X(menuSetting)                                                      \
  X(menuLanguage) X(menuBGMusic) X(menuActionSound) X(menuLevelEffect) X(menuSkyEffect)                   \
  X(menuSensitivity) X(menuCompititor) X(menuCurvedWorld) X(menuPrivacyPolicy) X(menuQuitGame)            \
  X(menuInforStart) X(menuMessageInvite) X(menuTitleInvite)                                               \
  X(menuRooms) X(menuRanking) X(menuOnlineName) X(menuRoomName) X(menuCreateRoom) X(menuJoinRandom)       \
  X(menuRoomCompetitor) X(menuKick) X(menuStartRace) X(menuRoomTaken) X(menuNoRoom) X(menuRoomStarted)    \
  X(socialLogIn) X(socialFirstName) X(socialPickAvatar) X(socialPictureFile) X(socialBadName)           \
  X(socialBadPicture) X(socialLoginFailed) X(socialYourCode) X(socialFriendCode) X(socialAdd)             \
  X(socialAccept) X(socialWantsFriend) X(socialRequestSent) X(socialFriendAdded) X(socialCodeRefused)     \
  X(socialPickFriends) X(socialNoFriends) X(socialLinkCopied)                                             \
  X(playBonus) X(playRoad) X(playWinTop) X(playLoseTop) X(playWinDown) X(playLoseDown) X(playYouWin)      \
  X(playYouLose) X(playCoins) X(playWinXTimes) X(playBonusTitle) X(playBonusButton) X(playBonusContent)   \
  X(playHighScore) X(playSwipeLeft) X(playSwipeRight) X(playSwipeUp) X(playSwipeDown)                     \
  X(playUseHoverboard) X(playUseHoverbike) X(playBeginMove) X(playSaveMe) X(playSetting) X(playGoHome)    \
  X(playStartIn) X(playKeyNeed) X(playPointsToGo)                                                         \
  X(heroCharacters) X(heroHoverboard) X(heroNotEnough) X(heroSelected) X(heroUnlocked)                    \
  X(topScore) X(topNoName) X(topDoubleCoin) X(topLoading) X(topTopFriend) X(topTopCountry)                \
  X(topTopWorld) X(topTopMultiplayer) X(topLoginFacebook) X(topNoteGetStart) X(topNoteGetEnd)             \
  X(shopButtonBuy) X(shopBuyItem) X(shopUpgrades) X(shopSingleUse) X(shopTotal) X(shopUseRight)           \
  X(shopNotEnough) X(shopMaxLevel) X(shopMaxNumber) X(shopHoverboard) X(shopChestBox) X(shopHeadStart)    \
  X(shopScoreBooster) X(shopJetpack) X(shopSneaker) X(shopCoinMagnet) X(shop2xMultiplier)                 \
  X(shopHoverbike) X(shopDetailUpgrades) X(shopDetailHoverboard) X(shopDetailChestbox)                    \
  X(shopDetailHeadstart) X(shopDetailScoreBooster)                                                        \
  X(otherNewHighScore) X(otherTapContinue) X(otherTapOpen) X(notifiContent)

// Entries composed while the table is built, from gameName, coinBonusInvite and the pieces
// in the "composite" object of the data file.
#define VELGRIM_LANG_COMPOSITES(X) X(menuNoteInvite) X(menuInforDetail) X(menuInforEnd) X(notifiTitle)

// Nested entries (name, number of rows): the row is the character, board or reward kind.
#define VELGRIM_LANG_ROWS(X) \
  X(heroInfoHero, 7) X(heroInfoHoverboard, 10) X(otherNameItemBonus, 5) X(otherInfoItemBonus, 5)

// One parsed copy of the data file, entries by name; the table below is built from it.
struct LoadedLanguages {
  std::string gameName;
  LangText listLangShort;
  LangText listLanguage;
  std::array<bool, kLanguageCount> listSupport{};
  std::map<std::string, LangText, std::less<>> texts;  // plain and composite entries
  std::map<std::string, LangRows, std::less<>> rows;   // nested entries
};

class AllLanguages {
 public:
  static std::string gameName;
  // Resources filled once at start-up by the loader; empty until then.
  static std::vector<vg::TextureId> listIconLang;
  static std::vector<vg::FontRef> listFontLangA;  // titles, buttons, labels
  static std::vector<vg::FontRef> listFontLangB;  // notes and body texts
  static std::array<bool, kLanguageCount> listSupport;
  static LangText listLanguage;   // each language's name in itself
  static LangText listLangShort;  // the two-letter codes; the code is what gets saved

#define VELGRIM_LANG_DECLARE_TEXT(name) static LangText name;
#define VELGRIM_LANG_DECLARE_ROWS(name, count) static LangRows name;
  VELGRIM_LANG_TEXTS(VELGRIM_LANG_DECLARE_TEXT)
  VELGRIM_LANG_COMPOSITES(VELGRIM_LANG_DECLARE_TEXT)
  VELGRIM_LANG_ROWS(VELGRIM_LANG_DECLARE_ROWS)
#undef VELGRIM_LANG_DECLARE_TEXT
#undef VELGRIM_LANG_DECLARE_ROWS

  // Builds the table from DataFilePath() the first time; later calls change nothing, so
  // menuNoteInvite keeps the invite reward passed on that first call. Throws TextTableError.
  static void EnsureBuilt(int coinBonusInvite = kDefaultCoinBonusInvite);
  static bool IsBuilt();

  // $VELGRIM_ASSETS/texts/all_languages.json when that variable is set, else the same file
  // under the build's asset folder.
  static std::string DataFilePath();
  // Reads and checks a data file without touching the table. Throws TextTableError, one line
  // naming the file and the entry.
  static LoadedLanguages Load(const std::string& path, int coinBonusInvite);
  // The same from the file's text; path only names it in messages.
  static LoadedLanguages Parse(std::string_view text, const std::string& path, int coinBonusInvite);

  // Lookups build the table on first use. A language index outside 0..10 reads English;
  // a row outside the entry is a caller's bug and throws std::out_of_range.
  static const std::string& Text(const LangText& entry, int language);
  // An entry with a number in place of its "?" (or after it, with a space, when it has none),
  // written into `out` without allocating; the text written (cut to fit).
  static std::string_view WithNumber(const LangText& entry, int language, long long number, char* out, size_t size);
  static const std::string& Text(const LangRows& entry, std::size_t row, int language);
  // Fonts of a language: the registered lists when the loader has filled them, else the
  // engine's "title" / "body" family for the language's code.
  static vg::FontRef FontTitle(int language);
  static vg::FontRef FontBody(int language);
  static vg::TextureId IconLang(int language);  // kNoTexture until the flags are registered
  // One font per language of a family, in language order (what the loader registers).
  static std::vector<vg::FontRef> DefaultFontList(std::string_view family);
  // Position of a two-letter code in listLangShort, or -1.
  static int IndexOfCode(std::string_view code);

  // Every entry by name, for tools and checks over the whole table.
  static std::vector<std::pair<std::string_view, const LangText*>> TextEntries();
  static std::vector<std::pair<std::string_view, const LangRows*>> RowEntries();
};

}  // namespace velgrim
