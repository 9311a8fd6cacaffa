#pragma once
// A fresh device for each test: an empty data folder, the record at its initial values, a
// fixed local clock and a device language, and the language link as the game wires it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/device/device.h"
#include "engine/store/settings_store.h"
#include "engine/store_test_util.h"
#include "game/state/language_link.h"
#include "game/state/modules.h"
#include "game/state/save_load_data.h"
#include "game/state/startup.h"

namespace velgrim {

// Device language to a two-letter code as country detection does it: English devices give
// "US", which is not an interface language code. German has its own no-name text.
class TestLanguageFacts : public LanguageFacts {
 public:
  std::string TwoLetterCode(const std::string& lang) const override {
    static const std::map<std::string, std::string> codes = {
        {"en", "US"}, {"de", "DE"}, {"fr", "FR"}, {"ru", "RU"}, {"it", "IT"}, {"ja", "JP"}, {"ar", "SA"}};
    auto it = codes.find(lang);
    return it == codes.end() ? std::string("Null") : it->second;
  }
  std::string NoNameText(int index) const override { return index == 3 ? "Kein Name" : "No name"; }
};

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Modules::ResetToInitialValues();
    SaveLoadData::khoaBiMat = SaveLoadData::BuiltInKey();
    Languages() = LanguageLink{};
    Languages().facts = &facts_;
    SetDeviceLanguage("en_US.UTF-8");
    vg::Device::SetFixedLocalTime({2019, 3, 7, 10, 20, 30});
    OpenStore();
  }

  void TearDown() override {
    vg::Settings::Close();
    vg::Device::ForgetIdentifier();
    vg::Device::UseSystemClock();
    Languages() = LanguageLink{};
    Modules::ResetToInitialValues();
    SaveLoadData::khoaBiMat = SaveLoadData::BuiltInKey();
  }

  void OpenStore() {
    std::string error;
    ASSERT_TRUE(vg::Settings::Open(dir.path(), &error)) << error;
    vg::Device::ForgetIdentifier();
  }

  // The next process start: a record with its initial values, the same data folder.
  void Restart() {
    vg::Settings::Close();
    Modules::ResetToInitialValues();
    SaveLoadData::khoaBiMat = SaveLoadData::BuiltInKey();
    OpenStore();
    RunStartupLoad();
  }

  void SetDeviceLanguage(const char* locale) {
    lang_.reset();  // put the old value back before the new one is set
    lang_ = std::make_unique<vgtest::EnvVar>("LC_ALL", locale);
  }

  vg::SettingsStore& store() { return vg::Settings::Instance(); }

  vgtest::TempDir dir;

 private:
  TestLanguageFacts facts_;
  std::unique_ptr<vgtest::EnvVar> lang_;
};

}  // namespace velgrim
