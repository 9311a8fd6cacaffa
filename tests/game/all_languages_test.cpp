/*
 * Checks the table of translated texts in two ways: the shared AllLanguages statics, built once
 * for the fixture, and separate tables that Load returns from real or deliberately damaged JSON.
 * The fixture tests compare each language with English at index 0, for markup, digits and
 * placeholders, then cover lookups, fonts and joined texts. The data tests edit a copy of the real
 * file in a scratch folder and expect an error naming the entry. The last test needs a process
 * where nothing is built yet, so it runs start-up in a child.
 */
#include "game/ui/all_languages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace velgrim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Colour tags and line breaks in order: what a text widget lays out, kept by every language.
std::vector<std::string> Markup(const std::string& s) {
  // For "<color=green>(475)</color>" followed by a line break this gives "<color=green>",
  // "</color>" and "\\n". Tags are kept whole, so a translation with another colour differs too.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') {
      out.push_back("\\n");
    } else if (s.compare(i, 6, "<color") == 0 || s.compare(i, 7, "</color") == 0) {
      const std::size_t end = s.find('>', i);
      // A tag that is never closed takes the rest of the string and ends the scan, so it cannot
      // match the proper tag of the English text.
      out.push_back(s.substr(i, end == std::string::npos ? std::string::npos : end - i + 1));
      if (end == std::string::npos) break;
      // Lands on the '>', and the loop's own step then moves past it.
      i = end;
    }
  }
  return out;
}

// Collects runs of ASCII digits in order, so "1250 of 30" gives "1250" and "30", while "2.5" gives
// "2" and "5". Comparing the lists catches a number that was changed, lost or moved before
// another.
std::vector<std::string> DigitRuns(const std::string& s) {
  std::vector<std::string> out;
  // No step in the loop header: a run jumps straight to the character after it, and any other byte
  // moves on by one.
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] >= '0' && s[i] <= '9') {
      std::size_t j = i;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      out.push_back(s.substr(i, j - i));
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

// Counts matches that do not overlap, as the search resumes after the whole token. The token must
// not be empty, or the search would find the same place forever.
std::size_t Count(const std::string& s, std::string_view token) {
  std::size_t n = 0;
  for (std::size_t at = s.find(token); at != std::string::npos; at = s.find(token, at + token.size())) ++n;
  return n;
}

// Every text of the table, nested rows as "name[row]".
std::vector<std::pair<std::string, const LangText*>> EveryText() {
  // Holds pointers into the table, not copies, so the result is good only while the table's rows
  // stay in place.
  std::vector<std::pair<std::string, const LangText*>> out;
  for (auto& [name, text] : AllLanguages::TextEntries()) out.emplace_back(std::string(name), text);
  for (auto& [name, rows] : AllLanguages::RowEntries())
    for (std::size_t r = 0; r < rows->size(); ++r)
      out.emplace_back(std::string(name) + "[" + std::to_string(r) + "]", &(*rows)[r]);
  return out;
}

// The position here is the language index used in all the tests, so 0 is English and 7 is
// Japanese. It has to match the order of the table's own code list, which a later test checks.
const LangText kCodes = {"EN", "RU", "FR", "DE", "ES", "PT", "SA", "JP", "KR", "CN", "VN"};
constexpr int kVietnamese = 10;

// The share caption and the boards tab stay English in every language but Vietnamese.
const std::set<std::string> kEnglishButVietnamese = {"menuInforStart", "menuInforDetail", "menuInforEnd",
                                                     "heroHoverboard", "shopHoverboard"};

// Tokens the caller replaces, which every translation must keep as often as English does.
const std::vector<std::pair<std::string, std::string>> kPlaceholders = {{"playWinXTimes", "?"},
                                                                         {"playPointsToGo", "?"}};

class AllLanguagesTable : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so these tests share one built table and must
  // restore whatever they change in it.
  static void SetUpTestSuite() { AllLanguages::EnsureBuilt(); }
};

TEST_F(AllLanguagesTable, EveryTranslationKeepsTheMarkupAndNumbersOfEnglish) {
  const auto texts = EveryText();
  // The sum is 194, 137 plain texts and 57 rows. Adding or removing a text has to change it here
  // too, which keeps a lost entry from going unchecked.
  ASSERT_EQ(texts.size(), 137u + 7u + 10u + 5u + 5u + 12u + 18u);
  for (const auto& [name, text] : texts) {
    const std::string& en = (*text)[0];
    for (int i = 0; i < kLanguageCount; ++i) {
      const std::string& t = (*text)[i];
      SCOPED_TRACE(name + " " + kCodes[i] + ": " + t);
      EXPECT_FALSE(t.empty());
      EXPECT_EQ(Markup(t), Markup(en));
      EXPECT_EQ(DigitRuns(t), DigitRuns(en));
      // Markup looks only for '\n', so a stray carriage return would pass the comparison above.
      EXPECT_EQ(t.find('\r'), std::string::npos);
    }
  }
  for (const auto& [name, token] : kPlaceholders) {
    const auto& wanted = name;  // clang 14 cannot capture a structured binding in a lambda
    const auto it = std::find_if(texts.begin(), texts.end(), [&](auto& e) { return e.first == wanted; });
    ASSERT_NE(it, texts.end()) << name;
    // English must hold the token at least once; otherwise zero would equal zero and the check
    // below would prove nothing.
    ASSERT_GT(Count((*it->second)[0], token), 0u);
    for (int i = 0; i < kLanguageCount; ++i)
      EXPECT_EQ(Count((*it->second)[i], token), Count((*it->second)[0], token)) << name << " " << kCodes[i];
  }
}

// A number goes where the entry's "?" is, else after it with a space, into a caller's buffer;
// a text cut to fit never ends in half a character.
TEST_F(AllLanguagesTable, ANumberGoesIntoItsPlace) {
  struct Case {
    const LangText& entry;
    int language;
    long long number;
    // The size told to WithNumber, which may be less than the real buffer but must not exceed its
    // 64 bytes.
    size_t room;
    std::string shown;
  };
  // The "?" of the first entry is replaced where it stands, while playKeyNeed has none and gets a
  // space and the number at its end. In the last case each kana takes three bytes in UTF-8, so
  // four bytes cannot hold two of them and the cut falls back to the first.
  const Case cases[] = {
      {AllLanguages::playPointsToGo, 0, 37, 64, "37 TO GO"},
      {AllLanguages::playPointsToGo, 7, 1250, 64, "\u3042\u3068 1250"},  // Japanese: before the number
      {AllLanguages::playKeyNeed, 0, 4, 64, "NEED KEYS: 4"},
      {AllLanguages::playPointsToGo, 7, 5, 4, "\u3042"},  // room for one character and a third
  };
  for (const Case& c : cases) {
    char buf[64];
    EXPECT_EQ(AllLanguages::WithNumber(c.entry, c.language, c.number, buf, c.room), c.shown);
  }
}

TEST_F(AllLanguagesTable, PhrasesAreTranslatedExceptTheEnglishOnlyOnes) {
  for (const auto& [name, text] : EveryText()) {
    const std::string& en = (*text)[0];
    if (name == "notifiTitle") continue;  // the game's name, the same everywhere
    if (kEnglishButVietnamese.count(name)) {
      // Covers indices 1 to 9; Vietnamese, at 10, must differ and is checked on its own.
      for (int i = 1; i < kVietnamese; ++i) EXPECT_EQ((*text)[i], en) << name << " " << kCodes[i];
      EXPECT_NE((*text)[kVietnamese], en) << name;
      continue;
    }
    // Single words may be the same loanword ("JETPACK", "BONUS"); phrases must be translated.
    if (en.find(' ') == std::string::npos) continue;
    for (int i = 1; i < kLanguageCount; ++i) EXPECT_NE((*text)[i], en) << name << " " << kCodes[i];
  }
}

TEST_F(AllLanguagesTable, LanguageListsAndNestedRowsAreAsTheGameExpects) {
  EXPECT_EQ(AllLanguages::listLangShort, kCodes);
  const LangText names = {"English", "Русский", "Français", "Deutsche", "Español", "Português",
                          "عربى",    "日本語",  "한국어",   "中文",     "Tiếng Việt"};
  EXPECT_EQ(AllLanguages::listLanguage, names);
  for (bool supported : AllLanguages::listSupport) EXPECT_TRUE(supported);
  EXPECT_EQ(AllLanguages::gameName, "Velgrim - Multiplayer Runner");
  EXPECT_EQ(AllLanguages::IndexOfCode("SA"), 6);
  // An unknown code gives -1, which Text in turn answers with English.
  EXPECT_EQ(AllLanguages::IndexOfCode("XX"), -1);

  const LangText tapToPlay = {"Tap to play",     "Побежали!",         "Appuyez pour jouer", "Tippen sie spielen",
                              "Toque para jugar", "Toque para jogar", "انقر للعب",          "タップして 再生する",
                              "재생하려면 탭하세요", "点击播放",          "Táp để chơi"};
  EXPECT_EQ(AllLanguages::menuTapToPlay, tapToPlay);

  // Templates pick rows by noteHero 0..6, noteSkis 0..9 and reward kinds 0..4.
  EXPECT_EQ(AllLanguages::heroInfoHero.size(), 7u);
  EXPECT_EQ(AllLanguages::heroInfoHoverboard.size(), 10u);
  EXPECT_EQ(AllLanguages::otherNameItemBonus.size(), 5u);
  EXPECT_EQ(AllLanguages::otherInfoItemBonus.size(), 5u);
  EXPECT_EQ(AllLanguages::otherNameItemBonus[2][0], "HOVERBOARD");
}

TEST_F(AllLanguagesTable, CompositesAreJoinedFromTheirPiecesWhenBuilt) {
  const std::string game = "Velgrim - Multiplayer Runner";
  // The reward goes straight to Load and the result is read from the returned value, so 475 is
  // checked whatever reward the shared table was built with.
  const LoadedLanguages loaded = AllLanguages::Load(AllLanguages::DataFilePath(), 475);
  const LangText& invite = loaded.texts.at("menuNoteInvite");
  EXPECT_EQ(invite[0],
            "Send out invitations to your friends <color=green>(475 coins/ friend)</color>. The more friends you "
            "invite, the more coins you will get.");
  for (int i = 0; i < kLanguageCount; ++i) {
    SCOPED_TRACE(kCodes[i]);
    // Exactly one run of digits: the reward is neither missing nor inserted twice in any language.
    EXPECT_EQ(DigitRuns(invite[i]), std::vector<std::string>{"475"});
    // Searching backwards from position 0 can match only at the start, so this means "begins with
    // the game's name".
    EXPECT_EQ(loaded.texts.at("menuInforDetail")[i].rfind(game, 0), 0u);
    EXPECT_NE(loaded.texts.at("menuInforEnd")[i].find(game), std::string::npos);
    EXPECT_EQ(loaded.texts.at("notifiTitle")[i], game);
  }
  EXPECT_EQ(loaded.texts.at("menuInforDetail")[0], game + " is a fun, addicting, endless running game.");
  EXPECT_EQ(loaded.texts.at("menuInforEnd")[0], "points, in " + game + ", what about you?");

  // The share caption: start, the score, end. Vietnamese has its own pieces.
  auto caption = [&](int i) {
    return loaded.texts.at("menuInforStart")[i] + " 1234 " + loaded.texts.at("menuInforEnd")[i];
  };
  EXPECT_EQ(caption(0), "I scored 1234 points, in " + game + ", what about you?");
  EXPECT_EQ(caption(kVietnamese), "Tôi đã đạt 1234 điểm trong " + game + ", còn bạn thì sao?");
}

TEST_F(AllLanguagesTable, BuildsOnceAndKeepsTheFirstInviteReward) {
  // Must be a copy; a reference would compare the entry with itself and pass even if it had been
  // rebuilt.
  const LangText before = AllLanguages::menuNoteInvite;
  // The fixture has already built the table, so this call and its reward of 999 must have no
  // effect.
  AllLanguages::EnsureBuilt(999);
  EXPECT_TRUE(AllLanguages::IsBuilt());
  EXPECT_EQ(AllLanguages::menuNoteInvite, before);
  EXPECT_EQ(before[0].find("999"), std::string::npos);
}

TEST_F(AllLanguagesTable, LookupsAndFontsPerLanguage) {
  EXPECT_EQ(AllLanguages::Text(AllLanguages::menuPlay, kVietnamese), "CHƠI");
  // An index below or just past the valid range falls back to English. A bad row is treated
  // differently: row 7 of the seven heroes throws.
  EXPECT_EQ(AllLanguages::Text(AllLanguages::menuPlay, -1), "PLAY");
  EXPECT_EQ(AllLanguages::Text(AllLanguages::menuPlay, kLanguageCount), "PLAY");
  EXPECT_EQ(AllLanguages::Text(AllLanguages::heroInfoHoverboard, 9, 0).rfind("Turbo GX Sport\n", 0), 0u);
  EXPECT_THROW(AllLanguages::Text(AllLanguages::heroInfoHero, 7, 0), std::out_of_range);

  // The font lists are shared statics, so they are saved here and put back below for the tests
  // that run later.
  const auto savedA = AllLanguages::listFontLangA;
  const auto savedB = AllLanguages::listFontLangB;
  AllLanguages::listFontLangA.clear();
  AllLanguages::listFontLangB.clear();
  // With the lists empty, the font is made from the default family and the language's code, and an
  // index out of range such as 42 takes "EN".
  EXPECT_EQ(AllLanguages::FontTitle(6), (vg::FontRef{"title", "SA"}));
  EXPECT_EQ(AllLanguages::FontBody(9), (vg::FontRef{"body", "CN"}));
  EXPECT_EQ(AllLanguages::FontBody(42), (vg::FontRef{"body", "EN"}));
  AllLanguages::listFontLangA = AllLanguages::DefaultFontList("title");
  ASSERT_EQ(AllLanguages::listFontLangA.size(), static_cast<std::size_t>(kLanguageCount));
  // Changing one entry shows that a filled list is what gets read, not the default used above.
  AllLanguages::listFontLangA[7].family = "display";
  EXPECT_EQ(AllLanguages::FontTitle(7), (vg::FontRef{"display", "JP"}));
  AllLanguages::listFontLangA = savedA;
  AllLanguages::listFontLangB = savedB;

  if (AllLanguages::listIconLang.empty()) {
    EXPECT_EQ(AllLanguages::IconLang(3), vg::kNoTexture);
  }
}

// A scratch folder holding a copy of the texts file, changed per case.
class TempAssets {
 public:
  TempAssets() {
    static int counter = 0;
    // The process id keeps parallel test runs apart, and the counter keeps folders made within one
    // run apart.
    dir_ = fs::temp_directory_path() /
           ("velgrim_texts_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir_ / "texts");
  }
  ~TempAssets() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which would be fatal inside a
    // destructor.
    fs::remove_all(dir_, ec);
  }
  std::string Write(const std::string& content) const {
    // The stream is a temporary, closed at the end of this statement, so the content is on disk
    // before the path is handed out.
    std::ofstream(file(), std::ios::binary) << content;
    return file();
  }
  std::string dir() const { return dir_.string(); }
  std::string file() const { return (dir_ / "texts" / "all_languages.json").string(); }

 private:
  fs::path dir_;
};

// Reads from the source tree, not through DataFilePath, so VELGRIM_ASSETS has no influence on it.
// A missing file makes the parse throw.
json RealData() {
  std::ifstream in(fs::path(VELGRIM_SOURCE_DIR) / "assets" / "texts" / "all_languages.json");
  return json::parse(in);
}

TEST(AllLanguagesData, ABrokenFileIsAnErrorNamingTheEntry) {
  struct Case {
    const char* name;
    // Takes the data by value, so each case damages its own copy and the next one starts from
    // intact data.
    std::function<std::string(json)> content;  // the file's text made from the real data
    std::vector<std::string> expected;         // parts of the message
  };
  // Turns a change made in place into a function that returns the whole file's text. The change is
  // captured by copy because the returned lambda outlives this call.
  auto edit = [](std::function<void(json&)> change) {
    return [change](json data) {
      change(data);
      return data.dump();
    };
  };
  const std::vector<Case> cases = {
      {"malformed", [](json data) { return data.dump().substr(0, 500); }, {"not valid JSON"}},
      {"entry missing", edit([](json& d) { d["texts"].erase("menuPlay"); }), {"entry \"menuPlay\" is missing"}},
      {"ten translations", edit([](json& d) { d["texts"]["menuShop"].erase("VN"); }),
       {"entry \"menuShop\" has 10 translations, expected 11", "missing VN"}},
      {"empty translation", edit([](json& d) { d["texts"]["playCoins"]["RU"] = ""; }),
       {"entry \"playCoins\"", "RU translation is empty"}},
      {"not a text", edit([](json& d) { d["texts"]["menuOn"]["DE"] = 5; }), {"entry \"menuOn\"", "DE", "not a text"}},
      {"unknown language", edit([](json& d) { d["texts"]["menuOff"]["XX"] = "x"; }),
       {"entry \"menuOff\" has 12 translations", "unknown language XX"}},
      // Keys of the file are quoted escaped, and only the first few: the error stays one short line.
      {"unknown languages with line ends", edit([](json& d) {
         // Five unknown keys, of which the message lists three and then dots. The line end in the
         // first comes out as the four characters \x0a.
         for (const char* k : {"a\nb", "c", "d", "e", "f"}) d["texts"]["menuOff"][k] = "x";
       }),
       {"unknown language a\\x0ab, c, d, ..."}},
      {"misspelt entry", edit([](json& d) { d["texts"]["menuPaly"] = d["texts"]["menuPlay"]; }),
       {"unknown entry \"menuPaly\""}},
      {"row missing", edit([](json& d) { d["rows"]["heroInfoHero"].erase(6); }),
       {"entry \"heroInfoHero\" has 6 rows, expected 7"}},
      {"row short", edit([](json& d) { d["rows"]["heroInfoHoverboard"][3].erase("JP"); }),
       {"entry \"heroInfoHoverboard\" row 3 has 10 translations", "missing JP"}},
      {"piece missing", edit([](json& d) { d["composite"]["menuNoteInvite"].erase("after"); }),
       {"piece \"after\" of entry \"menuNoteInvite\" is missing"}},
      {"language codes", edit([](json& d) { d["listLangShort"].erase(10); }), {"\"listLangShort\""}},
      {"no game name", edit([](json& d) { d.erase("gameName"); }), {"\"gameName\" is missing"}},
  };
  const json real = RealData();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempAssets assets;
    const std::string path = assets.Write(c.content(real));
    try {
      AllLanguages::Load(path, 300);
      // Reached only when Load returns normally; an exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const TextTableError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
  }

  // Its texts folder exists but Write is never called, so there is no file to open.
  TempAssets empty;
  try {
    AllLanguages::Load(empty.file(), 300);
    ADD_FAILURE() << "no error for a missing file";
  } catch (const TextTableError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot be opened"), std::string::npos) << e.what();
  }
}

TEST(AllLanguagesData, TheAssetFolderCanBeMovedByTheEnvironment) {
  const char* old = std::getenv("VELGRIM_ASSETS");
  // Copied at once, because changing the environment may invalidate the pointer from getenv.
  // Afterwards old only tells whether the variable was set.
  const std::string saved = old ? old : "";
  ::unsetenv("VELGRIM_ASSETS");
  EXPECT_TRUE(fs::exists(AllLanguages::DataFilePath())) << AllLanguages::DataFilePath();
  TempAssets assets;
  ::setenv("VELGRIM_ASSETS", assets.dir().c_str(), 1);
  // Compared as paths, so a doubled separator would not count as a difference.
  EXPECT_EQ(fs::path(AllLanguages::DataFilePath()), fs::path(assets.file()));
  if (old) {
    ::setenv("VELGRIM_ASSETS", saved.c_str(), 1);
  } else {
    ::unsetenv("VELGRIM_ASSETS");
  }
}

// Start-up in a fresh process: a table that cannot be built stops the game with the reason.
TEST(AllLanguagesDeathTest, StartUpWithABrokenFileStopsWithTheReason) {
  // This style starts the test binary again for the child, so no table is built there. A plain
  // fork would inherit a table built by earlier tests, and EnsureBuilt would then have nothing to
  // do.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this set-up again too, so it has a folder of its own under its own process id.
  TempAssets assets;
  json data = RealData();
  data["texts"].erase("menuHero");
  assets.Write(data.dump());
  ::setenv("VELGRIM_ASSETS", assets.dir().c_str(), 1);
  EXPECT_EXIT(
      {
        int status = 0;
        try {
          AllLanguages::EnsureBuilt();
        } catch (const TextTableError& e) {
          std::fprintf(stderr, "%s\n", e.what());
          // 3 means the error was thrown and the table is still unbuilt, 4 that it claims to be
          // built despite the error, and 0 that nothing was thrown. Only 3 passes.
          status = AllLanguages::IsBuilt() ? 4 : 3;
        }
        std::error_code ec;
        fs::remove_all(assets.dir(), ec);  // the child never runs the destructor
        std::_Exit(status);
      },
      ::testing::ExitedWithCode(3), "entry \"menuHero\" is missing");
  ::unsetenv("VELGRIM_ASSETS");
}

}  // namespace
}  // namespace velgrim
