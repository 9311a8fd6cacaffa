// The settings and language dialogs as the main scene builds them: every row changes its
// setting, shows it and saves it at once; sound off silences the mixer; the slider moves the
// swipe thresholds; a language choice relabels what is open and survives a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/device/device.h"
#include "engine/ui/ui.h"
#include "flow_fixture.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/message_pause_game.h"
#include "game/flow/page_main_game.h"
#include "game/runner/swipe_recognizer.h"
#include "game/ui/message_list_language.h"
#include "game/ui/message_setting.h"

namespace velgrim {
namespace {

class SettingsTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    page = BuildMainPage(*world);
    world->Step(0);
    screens = ScreenStack::Current();
    settings = screens->Find<MessageSetting>("Settings");
    languages = screens->Find<MessageListLanguage>("Language");
    ASSERT_TRUE(settings && languages);
    ASSERT_TRUE(screens->Open("Settings"));
    Run(2);
  }

  // The peak of `frames` stereo frames the mixer puts out now.
  float Loudest(int frames = 2048) {
    std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
    EXPECT_TRUE(world->GetSubsystem<vg::Audio>()->MixOffline(out.data(), frames));
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::abs(s));
    return peak;
  }

  std::string Stored(const char* key) { return store().GetString(key, "<none>"); }

  PageMainGame* page = nullptr;
  ScreenStack* screens = nullptr;
  MessageSetting* settings = nullptr;
  MessageListLanguage* languages = nullptr;
};

TEST_F(SettingsTest, EachRowChangesShowsAndSavesItsSetting) {
  const std::string& on = AllLanguages::menuOn[0];
  const std::string& off = AllLanguages::menuOff[0];
  struct Case {
    const char* row;
    void (MessageSetting::*press)();
    int* field;
    vg::ui::Text* MessageSetting::*value;
    std::vector<std::pair<int, std::string>> afterEachPress;
  };
  const Case cases[] = {
      {"music", &MessageSetting::ButtonVolumeBGClick, &Modules::volumeBackground, &MessageSetting::valueVolumeBG,
       {{0, off}, {1, on}}},
      {"sounds", &MessageSetting::ButtonVolumeATClick, &Modules::volumeAction, &MessageSetting::valueVolumeAT,
       {{0, off}, {1, on}}},
      // High, then low, then medium, then high again.
      {"effect level", &MessageSetting::ButtonReducedEffects, &Modules::reducedEffect, &MessageSetting::valueReducedEffect,
       {{2, AllLanguages::menuLow[0]}, {1, AllLanguages::menuMedium[0]}, {0, AllLanguages::menuHigh[0]}}},
      {"rivals", &MessageSetting::ButtonCountryEnemy, &Modules::countryEnemy, &MessageSetting::valueCountryEnemy,
       {{0, AllLanguages::menuFriend[0]}, {1, AllLanguages::menuCountry[0]}}},
      {"world bending", &MessageSetting::ButtonCurvedWorld, &Modules::curvedWorld, &MessageSetting::valueCurvedWorld,
       {{0, off}, {1, on}}},
  };
  for (const Case& c : cases) {
    for (const auto& [expected, text] : c.afterEachPress) {
      (settings->*c.press)();
      EXPECT_EQ(*c.field, expected) << c.row;
      EXPECT_EQ((settings->*c.value)->text(), text) << c.row;
      // Saved at once: a restart reads it back.
      const int before = *c.field;
      Restart();
      EXPECT_EQ(*c.field, before) << c.row << " after a restart";
    }
  }
  // A damaged rivals value counts as on: one press turns it to friends.
  Modules::countryEnemy = 5;
  settings->ButtonCountryEnemy();
  EXPECT_EQ(Modules::countryEnemy, 0);
}

TEST_F(SettingsTest, SoundOffSilencesTheMixerAtOnceAndOnBringsTheMusicBack) {
  ASSERT_TRUE(world->GetSubsystem<vg::Audio>()->backend() == vg::AudioBackend::Offline);
  Modules::PlayAudioClipFree(Modules::audioSurprise);
  Run(1);
  EXPECT_GT(Loudest(), 0.01f) << "the menu music and a sound play";

  settings->ButtonVolumeBGClick();
  settings->ButtonVolumeATClick();
  Run(1);
  Loudest();  // the mixer's short fade
  EXPECT_EQ(Loudest(), 0.0f) << "every output sample is zero";
  // Sounds asked for while off stay silent too.
  Modules::PlayAudioClipFree(Modules::audioTapPlay);
  Run(1);
  EXPECT_EQ(Loudest(), 0.0f);

  settings->ButtonVolumeBGClick();
  Run(1);
  EXPECT_GT(Loudest(), 0.01f) << "the music restarts at full volume";

  // The next start keeps the mixer as the player left it.
  settings->ButtonVolumeBGClick();
  Restart();
  Modules::ApplyVolumeSettings();
  EXPECT_TRUE(world->GetSubsystem<vg::Audio>()->musicMuted());
  EXPECT_TRUE(world->GetSubsystem<vg::Audio>()->effectsMuted());
}

TEST_F(SettingsTest, TheSliderStoresItsValueAndMovesBothSwipeThresholds) {
  auto* swipe = world->CreateObject("PlayArea")->AddComponent<SwipeRecognizer>();
  Run(1);
  swipe->RememberOrigin();
  settings->sliderSensitivity->SetValue(0.8f);
  EXPECT_EQ(Modules::valueSensitivity, 80);
  EXPECT_FLOAT_EQ(swipe->minSwipeDistX, swipe->originSwipeDistX - 6);
  EXPECT_FLOAT_EQ(swipe->minSwipeDistY, swipe->originSwipeDistY - 6);
  Restart();
  EXPECT_EQ(Modules::valueSensitivity, 80);
  // Opening the dialog shows the stored value without counting as a change.
  Modules::valueSensitivity = 30;
  settings->StartShowMessage();
  EXPECT_FLOAT_EQ(settings->sliderSensitivity->value(), 0.3f);
  EXPECT_EQ(Modules::valueSensitivity, 30);
}

TEST_F(SettingsTest, PrivacyPolicyOpensItsAddressAndQuitEndsTheGame) {
  settings->ButtonPrivacyPolicy();
  EXPECT_EQ(vg::Device::LastOpenedAddress(), Modules::linkPrivacyPolicy);
  EXPECT_FALSE(world->quitRequested());
  settings->ButtonQuitGame();
  EXPECT_TRUE(world->quitRequested());
}

TEST_F(SettingsTest, AChosenLanguageRelabelsWhatIsOpenAndSurvivesARestart) {
  const int jp = AllLanguages::IndexOfCode("JP");
  ASSERT_GT(jp, 0);
  settings->ButtonLanguageClick();
  ASSERT_TRUE(IsShown("Language"));
  vg::Object* entry = languages->contentList->Find("Language" + std::to_string(jp));
  ASSERT_NE(entry, nullptr);
  entry->GetComponent<ButtonLanguage>()->ClickButton();

  EXPECT_EQ(Modules::indexLanguage, jp);
  EXPECT_FALSE(screens->IsOpen(languages)) << "the list closes";
  EXPECT_EQ(settings->textTitle->text(), AllLanguages::menuSetting[static_cast<size_t>(jp)]);
  EXPECT_EQ(settings->valueLanguage->text(), "JP");
  EXPECT_EQ(settings->valueVolumeBG->text(), AllLanguages::menuOn[static_cast<size_t>(jp)]);
  EXPECT_EQ(page->textTapToPlay->text(), AllLanguages::menuTapToPlay[static_cast<size_t>(jp)]);
  for (const PageMainGame::MenuLabel& label : page->menuLabels)
    EXPECT_EQ(label.text->text(), (*label.entry)[static_cast<size_t>(jp)]);
  EXPECT_EQ(Stored("SaveSetLanguage"), "JP");
  // A dialog opened later speaks the new language too.
  settings->ButtonCloseMessage();
  ASSERT_TRUE(screens->Open("Rate"));
  EXPECT_EQ(TextOfObject(screens->Find("Rate")->gameObject()->Find("Card/Title")),
            AllLanguages::menuRate[static_cast<size_t>(jp)]);
  Restart();
  EXPECT_EQ(Modules::indexLanguage, jp);
}

TEST_F(SettingsTest, TheListShowsOnlySupportedLanguagesInTheirOwnNames) {
  const auto saved = AllLanguages::listSupport;
  AllLanguages::listSupport[2] = false;
  languages->StartShowMessage();
  AllLanguages::listSupport = saved;
  std::vector<std::string> names;
  for (vg::Object* child : languages->contentList->children())
    if (child->activeSelf()) names.push_back(TextOfObject(child->Find("Name")));
  ASSERT_EQ(names.size(), static_cast<size_t>(kLanguageCount - 1));
  EXPECT_EQ(names.front(), AllLanguages::listLanguage[0]);
  EXPECT_EQ(std::count(names.begin(), names.end(), AllLanguages::listLanguage[2]), 0);
  // Opening again makes no second copy of an entry.
  languages->StartShowMessage();
  Run(1);
  EXPECT_EQ(languages->contentList->childCount(), kLanguageCount);
}

}  // namespace
}  // namespace velgrim
