// The protected store's values as the start-up load reads them. The input is a list of entries
// put under the game's keys: a value saved with its matching enciphered copy, a plain value or
// an enciphered copy alone (a torn or forged pair), or a plain integer. Then the whole start-up
// load runs over them. Whatever is stored, the load ends with codes the game has; a value saved
// with protection loads back exactly when every character of it is in the cipher alphabet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/device/device.h"
#include "engine/store/settings_store.h"
#include "fuzz/fuzz_support.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/state/save_load_data.h"
#include "game/state/startup.h"

namespace {

// Every protected key the profile keeps, the day of the last start and the country code the
// score clients read.
const std::vector<std::string>& ProtectedKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const velgrim::ProfileEntry& e : velgrim::ProfileEntries())
      if (std::find(out.begin(), out.end(), e.key) == out.end()) out.push_back(e.key);
    for (const char* other : {"SaveOldDay", "CodeCountry"}) out.push_back(other);
    return out;
  }();
  return keys;
}
const char* const kPlainKeys[] = {"SaveTotalUseGame", "SaveVersionCode", "GetSkisYear", "GetSkisMonth",
                                  "GetSkisDay",       "GetKeyHour",      "GetKeyMinute", "GetKeySecond"};
constexpr size_t kPlain = sizeof kPlainKeys / sizeof kPlainKeys[0];

constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ;-.,/";

bool IsCode(const std::string& c) {
  return c.size() == 3 && c.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every torn pair is a warning line; thousands a second would only slow the search.
  vg::SetLogLevel(vg::LogLevel::Error);
  vg::Device::SetFixedLocalTime({2024, 2, 29, 12, 0, 0});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using velgrim::Modules;
  using velgrim::SaveLoadData;
  vg::SettingsStore& store = vg::Settings::Instance();  // in memory: no data folder is open
  store.DeleteAll();
  const std::string& id = vg::Device::UniqueIdentifier();
  SaveLoadData::khoaBiMat = id.substr(0, 5);

  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t which = data[at], mode = data[at + 1], length = data[at + 2];
    at += 3;
    const size_t n = length < size - at ? length : size - at;
    const std::string value(reinterpret_cast<const char*>(data + at), n);
    at += n;
    if (mode % 4 == 3) {
      int32_t v = 0;
      std::memcpy(&v, value.data(), value.size() < 4 ? value.size() : 4);
      store.SetInt(kPlainKeys[which % kPlain], v);
      continue;
    }
    const std::string& key = ProtectedKeys()[which % ProtectedKeys().size()];
    if (mode % 4 == 0) {
      SaveLoadData::SaveData(key, value, true);
      const bool keeps = !value.empty() && value.find_first_not_of(kAlphabet) == std::string::npos;
      fuzz::Check(SaveLoadData::LoadData(key, true) == (keeps ? value : std::string()),
                  "a protected value loads back exactly when the alphabet holds all of it");
    } else {
      store.SetString(mode % 4 == 1 ? key : key + "mh", value);
    }
  }

  Modules::ResetToInitialValues();
  velgrim::RunStartupLoad();
  fuzz::Check(SaveLoadData::khoaBiMat == id.substr(0, 5), "the key is the device's");
  fuzz::Check(IsCode(Modules::codeHeroUse) && IsCode(Modules::codeSkisUse), "hero and board are codes");
  fuzz::Check(!Modules::listHeroUnlock.empty() && !Modules::listSkisUnlock.empty(), "something is always owned");
  for (const std::string& c : Modules::listHeroUnlock) fuzz::Check(IsCode(c), "owned heroes are codes");
  for (const std::string& c : Modules::listSkisUnlock) fuzz::Check(IsCode(c), "owned boards are codes");
  fuzz::Check(Modules::indexLanguage >= 0 && Modules::indexLanguage < 11, "the language is one of the eleven");
  fuzz::Check(Modules::totalUseGame >= 1 && Modules::totalUseGame <= 1000, "the start count is 1..1000");
  // Loaded values are held to their ranges: no forged entry gives a negative balance, a cap
  // passed, or a name or text longer than the game keeps.
  fuzz::Check(Modules::totalScore >= 0 && Modules::totalCoin >= 0 && Modules::totalKey >= 0, "totals are not negative");
  fuzz::Check(Modules::totalSkis >= 0 && Modules::totalSkis <= Modules::maxHoverboard &&
                  Modules::totalHeadStart >= 0 && Modules::totalHeadStart <= Modules::maxHeadstart &&
                  Modules::totalScoreBooster >= 0 && Modules::totalScoreBooster <= Modules::maxScorebooster,
              "consumables within their caps");
  for (int level : {Modules::levelUpgradeRocket, Modules::levelUpgradePower, Modules::levelUpgradeMagnet,
                    Modules::levelUpgradeXPoint, Modules::levelUpgradeCable, Modules::levelUpgradeSkis})
    fuzz::Check(level >= 0 && level <= Modules::maxLevelItem, "upgrade levels within their range");
  fuzz::Check(Modules::namePlayOnline.size() <= 24 && Modules::namePlayOnline.find(' ') == std::string::npos &&
                  !Modules::namePlayOnline.empty(),
              "the player's name is short, has no space and is never empty");
  fuzz::Check(Modules::dataMissionsUse.size() <= 1024 && Modules::listCodeTerrain.size() <= 4096, "texts are cut");
  return 0;
}
