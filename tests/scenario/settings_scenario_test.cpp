// The real game, headless: the settings dialog switches the interface to Japanese and turns
// music and sounds off by its buttons; every text on screen changes at once, and the next
// start keeps both choices.
#include <gtest/gtest.h>

#include <set>

#include "flow_scenario.h"
#include "game/ui/all_languages.h"

namespace {

using velgrim::AllLanguages;
using velgrim::Modules;

// The English texts of the table that read differently in Japanese.
std::set<std::string> EnglishOnlyTexts(int jp) {
  std::set<std::string> out;
  for (const auto& [name, entry] : AllLanguages::TextEntries())
    if ((*entry)[0] != (*entry)[static_cast<size_t>(jp)]) out.insert((*entry)[0]);
  return out;
}

TEST(SettingsScenario, JapaneseAndSilenceChosenInTheDialogShowAtOnceAndSurviveARestart) {
  AllLanguages::EnsureBuilt();
  const int jp = AllLanguages::IndexOfCode("JP");
  ASSERT_GT(jp, 0);
  scenario::TempDir data, out;
  scenario::PrepareData(data, [] {
    Modules::clickRate = 1;  // no rate prompt over the menu
    velgrim::SaveProfile(Modules::clickRate);
  });
  const int menu = scenario::kMenuFrame;
  const std::string script = scenario::WriteScript(
      out, "settings.txt",
      std::to_string(menu) + " click ButtonSetting\n" + std::to_string(menu + 20) + " click ButtonMusic\n" +
          std::to_string(menu + 30) + " click ButtonSound\n" + std::to_string(menu + 40) + " click ButtonLanguage\n" +
          std::to_string(menu + 60) + " click Language" + std::to_string(jp) + "\n");

  // Opened and left as it was: English.
  auto before = scenario::Play(data, out, scenario::WriteScript(out, "open.txt", std::to_string(menu) + " click ButtonSetting\n"),
                               menu + 20, "before.json");
  ASSERT_TRUE(before.is_object());
  EXPECT_EQ(before["flow"]["dialogs"], nlohmann::json::array({"Settings"}));
  const std::set<std::string> english = EnglishOnlyTexts(jp);
  bool sawEnglish = false;
  for (const auto& t : before["flow"]["texts"]) sawEnglish = sawEnglish || english.count(t.get<std::string>()) > 0;
  EXPECT_TRUE(sawEnglish) << "the dialog opened in English";

  auto after = scenario::Play(data, out, script, menu + 90, "after.json");
  ASSERT_TRUE(after.is_object());
  EXPECT_EQ(after["indexLanguage"], jp);
  EXPECT_EQ(after["volumeBackground"], 0);
  EXPECT_EQ(after["volumeAction"], 0);
  EXPECT_EQ(after["flow"]["dialogs"], nlohmann::json::array({"Settings"})) << "the list closed, the settings stay";
  ASSERT_FALSE(after["flow"]["texts"].empty());
  bool sawJapanese = false;
  for (const auto& t : after["flow"]["texts"]) {
    const std::string text = t.get<std::string>();
    EXPECT_EQ(english.count(text), 0u) << "still in English: " << text;
    sawJapanese = sawJapanese || text == AllLanguages::menuSetting[static_cast<size_t>(jp)];
  }
  EXPECT_TRUE(sawJapanese);

  // The next start: the same choices, the main page in Japanese from its first frame.
  auto next = scenario::Play(data, out, scenario::WriteScript(out, "none.txt", ""), menu + 5, "next.json");
  EXPECT_EQ(next["indexLanguage"], jp);
  EXPECT_EQ(next["volumeBackground"], 0);
  EXPECT_EQ(next["volumeAction"], 0);
  for (const auto& t : next["flow"]["texts"]) EXPECT_EQ(english.count(t.get<std::string>()), 0u) << t;
}

}  // namespace
