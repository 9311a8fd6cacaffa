// The start-up load that fills the record from the store, and the date stamps of the timed
// free rewards. What is kept, under which key and in which form is the profile table's
// (game/state/profile.h).
#include <cstdint>

#include "engine/device/device.h"
#include "engine/store/settings_store.h"
#include "game/state/language_link.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/state/save_load_data.h"

namespace velgrim {
namespace {

// Several ints joined by ";"; false unless there are exactly `count` of them.
bool ParseDay(const std::string& text, int out[3]) {
  int part = 0;
  int value = 0;
  bool digits = false;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';') {
      if (!digits || part >= 3) return false;
      out[part++] = value;
      value = 0;
      digits = false;
    } else if (text[i] >= '0' && text[i] <= '9' && value < 100000) {
      value = value * 10 + (text[i] - '0');
      digits = true;
    } else {
      return false;
    }
  }
  return part == 3;
}

}  // namespace

// ------------------------------------------------------------------ shared helpers

int Modules::IntParseFast(const std::string& value) {
  // Unsigned arithmetic wraps like the 32-bit ints it stands for, instead of overflowing.
  uint32_t result = 0;
  for (char c : value) result = result * 10u + static_cast<uint32_t>(static_cast<int>(c) - '0');
  return static_cast<int>(result);
}

void Modules::SaveNewDateTime(const std::string& firstSave) {
  vg::LocalTime now = vg::Device::Now();
  vg::SettingsStore& store = vg::Settings::Instance();
  // One stamp: half of an old one and half of a new one could still read as a real date.
  vg::SettingsStore::Batch stamp(store);
  store.SetInt(firstSave + "Year", now.year);
  store.SetInt(firstSave + "Month", now.month);
  store.SetInt(firstSave + "Day", now.day);
  store.SetInt(firstSave + "Hour", now.hour);
  store.SetInt(firstSave + "Minute", now.minute);
  store.SetInt(firstSave + "Second", now.second);
  store.Flush();
}

vg::LocalTime Modules::LoadOldDateTime(const std::string& firstSave) {
  vg::LocalTime now = vg::Device::Now();
  vg::SettingsStore& store = vg::Settings::Instance();
  vg::LocalTime t;
  t.year = store.GetInt(firstSave + "Year", now.year);
  t.month = store.GetInt(firstSave + "Month", now.month);
  t.day = store.GetInt(firstSave + "Day", now.day);
  t.hour = store.GetInt(firstSave + "Hour", now.hour);
  t.minute = store.GetInt(firstSave + "Minute", now.minute);
  t.second = store.GetInt(firstSave + "Second", now.second);
  // A stamp that is no real date-time (edited, or half written by an old version) is treated
  // as absent: the present moment, as for a prefix never saved.
  if (!vg::IsValidLocalTime(t)) return now;
  t.weekday = vg::WeekdayOf(t.year, t.month, t.day);
  return t;
}

// ------------------------------------------------------------------ start-up load

void Modules::LoadDataSave() {
  vg::SettingsStore& store = vg::Settings::Instance();

  // The key is the device's own, so protected values copied from another device read as absent.
  // An identifier too short to give five characters leaves the built-in key in place.
  const std::string& id = vg::Device::UniqueIdentifier();
  if (id.size() >= 5) SaveLoadData::khoaBiMat = id.substr(0, 5);

  // A saved track position of another data version means nothing to this one.
  if (store.GetInt("SaveVersionCode", 0) != versionCode) {
    store.SetInt("SaveVersionCode", versionCode);
    SaveLoadData::DeleteVar("SaveIndexTypeTerrain");
    SaveLoadData::DeleteVar("SaveIndexRunTerrain");
    SaveLoadData::DeleteVar("SavePointRunTerrain");
    SaveLoadData::DeleteVar("SaveCodeRunTerrain");
  }

  LoadProfileEntries();

  // Language: the device's while it has never been matched, else the stored choice.
  const LanguageLink& lang = Languages();
  bool detected = false;
  if (autoCheckLang == 1) {
    const int i = lang.IndexOf(lang.ConvertDeviceLanguage(vg::Device::InterfaceLanguage()));
    if (lang.Supported(i)) {
      indexLanguage = i;
      autoCheckLang = 0;
      SaveProfile(autoCheckLang, indexLanguage);
      detected = true;
    }
  }
  if (!detected) {
    std::string code = SaveLoadData::LoadData("SaveSetLanguage", true);
    int i = lang.IndexOf(code.empty() ? "EN" : code);
    if (i < 0) i = 0;
    if (lang.Supported(i)) indexLanguage = i;
  }
  if (indexLanguage < 0) indexLanguage = 0;
  if (fbName == "Null") fbName = lang.NoNameText(indexLanguage);

  // Day change. A stored day that is not three ints reads as absent ("1;1;2000").
  int oldDay[3] = {1, 1, 2000};
  if (!ParseDay(SaveLoadData::LoadData("SaveOldDay", true), oldDay)) {
    oldDay[0] = 1, oldDay[1] = 1, oldDay[2] = 2000;
  }
  const vg::LocalTime today = vg::Device::Now();
  if (oldDay[0] == today.day && oldDay[1] == today.month && oldDay[2] == today.year) {
    newMissions = false;
    newChallenge = false;
  } else {
    newMissions = true;
    newChallenge = true;
    SaveLoadData::SaveData(
        "SaveOldDay", std::to_string(today.day) + ";" + std::to_string(today.month) + ";" + std::to_string(today.year),
        true);
    coinMaxInvite = 5000;  // a new day's invite coins
    SaveProfile(coinMaxInvite);
  }
}

}  // namespace velgrim
