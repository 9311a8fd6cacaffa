// Every persisted value of the record: its key, its stored form, its default, and the
// start-up load that fills the record from the store.
#include <cstdint>
#include <cmath>
#include <limits>

#include "engine/core/random.h"
#include "engine/device/device.h"
#include "engine/store/settings_store.h"
#include "game/state/language_link.h"
#include "game/state/modules.h"
#include "game/state/save_load_data.h"

namespace velgrim {
namespace {

// ------------------------------------------------------------------ stored forms

// Nearest int with halves to the even neighbour, held inside the int range.
int RoundToInt(double v) {
  if (std::isnan(v)) return 0;
  double r = std::nearbyint(v);  // the default rounding mode sends halves to even
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits that fit an int, without a sign. Longer or larger texts are not ints we wrote.
bool FitsInt(const std::string& digits) {
  if (!AllDigits(digits)) return false;
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return true;
  std::string significant = digits.substr(first);
  static const std::string max = std::to_string(std::numeric_limits<int>::max());
  return significant.size() < max.size() || (significant.size() == max.size() && significant <= max);
}

// A stored int: digits with an optional leading "-". Anything else (only possible for a value
// forged together with its enciphered copy) is treated as absent, so a bad entry gives the
// default instead of the wrapped number a digits-only parse would make of it.
bool ParseStoredInt(const std::string& text, int* out) {
  bool negative = !text.empty() && text[0] == '-';
  std::string digits = negative ? text.substr(1) : text;
  if (!FitsInt(digits)) return false;
  int v = Modules::IntParseFast(digits);
  *out = negative ? -v : v;
  return true;
}

std::string LoadText(const std::string& key, const std::string& defaultValue) {
  std::string v = SaveLoadData::LoadData(key, true);
  return v.empty() ? defaultValue : v;
}

int LoadInt(const std::string& key, int defaultValue) {
  int v = 0;
  return ParseStoredInt(SaveLoadData::LoadData(key, true), &v) ? v : defaultValue;
}

void SaveText(const std::string& key, const std::string& value) { SaveLoadData::SaveData(key, value, true); }
void SaveInt(const std::string& key, int value) { SaveText(key, std::to_string(value)); }

// Thousandths: a float kept as the nearest int to value x 1000. Reading removes every "-",
// parses the digits and negates when the text began with "-"; a text that is not digits then
// reads as the default 0.
float LoadThousandths(const std::string& key) {
  std::string text = LoadText(key, "0");
  bool negative = text[0] == '-';
  std::string digits;
  for (char c : text)
    if (c != '-') digits.push_back(c);
  if (!FitsInt(digits)) return 0;
  float v = static_cast<float>(Modules::IntParseFast(digits)) / 1000.0f;
  return negative ? -v : v;
}

void SaveThousandths(const std::string& key, float value) {
  SaveInt(key, RoundToInt(static_cast<double>(value) * 1000.0));
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(sep);
    out += parts[i];
  }
  return out;
}

bool IsCode(const std::string& s) { return s.size() == 3 && AllDigits(s); }

// A hero or board code; anything but three digits reads as absent ("001").
std::string LoadCode(const std::string& key) {
  std::string code = LoadText(key, "001");
  return IsCode(code) ? code : "001";
}

// A code list with an empty or malformed piece is treated as absent (the default list), so a
// damaged entry can never leave the player owning nothing or a code no template has.
std::vector<std::string> LoadCodeList(const std::string& key) {
  std::vector<std::string> codes = Split(LoadText(key, "001"), ';');
  for (const std::string& c : codes)
    if (!IsCode(c)) return {"001"};
  return codes;
}

// Several ints joined by ";". Fewer or more parts, or a part that is not an int, make the
// whole entry count as absent.
bool LoadIntTuple(const std::string& key, size_t count, std::vector<int>* out) {
  std::string text = SaveLoadData::LoadData(key, true);
  if (text.empty()) return false;
  std::vector<std::string> parts = Split(text, ';');
  if (parts.size() != count) return false;
  out->assign(count, 0);
  for (size_t i = 0; i < count; ++i)
    if (!ParseStoredInt(parts[i], &(*out)[i])) return false;
  return true;
}

std::string WithoutSpaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out.push_back(c);
  return out;
}

std::string GeneratedName(const char* prefix) {
  // A cosmetic draw: it must not move the gameplay stream of the first run.
  return prefix + std::to_string(vg::Random::Effects().Range(0, 1000));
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

// ------------------------------------------------------------------ save operations

void Modules::SaveScore() { SaveInt("SaveScore", RoundToInt(totalScore)); }
void Modules::SaveCoin() { SaveInt("SaveCoin", totalCoin); }
void Modules::SaveKey() { SaveInt("SaveKey", totalKey); }
void Modules::SaveSkis() { SaveInt("SaveSkis", totalSkis); }
void Modules::SaveHeadStart() { SaveInt("SaveHeadStart", totalHeadStart); }
void Modules::SaveScoreBooster() { SaveInt("SaveScoreBooster", totalScoreBooster); }
void Modules::SaveBodyHero() { SaveText("SaveBodyHero", codeHeroUse); }
void Modules::SaveSkisHero() { SaveText("SaveSkisHero", codeSkisUse); }
void Modules::SaveLevelRocket() { SaveInt("SaveLevelRocket", levelUpgradeRocket); }
void Modules::SaveLevelPower() { SaveInt("SaveLevelPower", levelUpgradePower); }
void Modules::SaveLevelMagnet() { SaveInt("SaveLevelMagnet", levelUpgradeMagnet); }
void Modules::SaveLevelXPoint() { SaveInt("SaveLevelXPoint", levelUpgradeXPoint); }
void Modules::SaveLevelCable() { SaveInt("SaveLevelCable", levelUpgradeCable); }
void Modules::SaveLevelSkis() { SaveInt("SaveLevelSkis", levelUpgradeSkis); }
void Modules::SaveListHeroUnlock() { SaveText("SaveHeroUnlock", Join(listHeroUnlock, ';')); }
void Modules::SaveListSkisUnlock() { SaveText("SaveSkisUnlock", Join(listSkisUnlock, ';')); }
void Modules::SaveBonusFacebook() { SaveText("SaveBonusFacebook", bonusFacebook); }
void Modules::SaveCheckLanguage() { SaveInt("SaveCheckLanguage", autoCheckLang); }

void Modules::SaveSettingValue() {
  const LanguageLink& lang = Languages();
  bool known = indexLanguage >= 0 && static_cast<size_t>(indexLanguage) < lang.listLangShort.size();
  SaveText("SaveSetLanguage", known ? lang.listLangShort[static_cast<size_t>(indexLanguage)] : "EN");
  SaveInt("SaveSetVolumeBG", volumeBackground);
  SaveInt("SaveSetVolumeAT", volumeAction);
  SaveInt("SaveReducedEffect", reducedEffect);
  SaveInt("SaveSkyEffect", skyEffect);
  SaveInt("SaveSensitivity", valueSensitivity);
  SaveInt("SaveCountryEnemy", countryEnemy);
  SaveInt("SaveCurvedWorld", curvedWorld);
}

void Modules::SaveRateGame() { SaveInt("SaveRateGame", clickRate); }
void Modules::SaveCheckInviteFB() { SaveInt("SaveCheckInviteFB", coinMaxInvite); }
void Modules::SaveIndexTypeTerrain() { SaveInt("SaveIndexTypeTerrain", indexTypeTerrain); }
void Modules::SaveIndexRunTerrain() { SaveInt("SaveIndexRunTerrain", indexRunTerrain); }
void Modules::SavePointRunTerrain() { SaveThousandths("SavePointRunTerrain", pointRunTerrain); }
void Modules::SavePointHeroTerrain() { SaveThousandths("SavePointHeroTerrain", pointHeroTerrain); }
void Modules::SaveCodeRunTerrain() { SaveText("SaveCodeRunTerrain", listCodeTerrain); }
void Modules::SaveGameGuide() { SaveText("SaveGameGuide", gameGuide); }
void Modules::SaveDataMissions() { SaveText("SaveDataMissions", dataMissionsUse); }
void Modules::SaveDataChallenge() { SaveText("SaveDataChallenge", dataChallengeUse); }
void Modules::SaveDataMissionsOld() { SaveText("SaveDataMissionsOld", dataMissionsOld); }
void Modules::SaveDataChallengeOld() { SaveText("SaveDataChallengeOld", dataChallengeOld); }
void Modules::SaveNetworkNamePlay() { SaveText("NetworkNamePlay", namePlayOnline); }
void Modules::SaveNetworkNameRoom() { SaveText("NetworkNameRoom", nameRoomOnline); }

void Modules::SaveBonusWinFirst() {
  SaveText("SaveBonusWinFirst",
           std::to_string(bonusFirst) + ";" + std::to_string(bonusWin) + ";" + std::to_string(totalWin));
}

// ------------------------------------------------------------------ start-up load

void Modules::LoadDataSave() {
  vg::SettingsStore& store = vg::Settings::Instance();

  // The key is the device's own, so protected values copied from another device read as absent.
  // An identifier too short to give five characters leaves the built-in key in place.
  const std::string& id = vg::Device::UniqueIdentifier();
  if (id.size() >= 5) SaveLoadData::khoaBiMat = id.substr(0, 5);

  totalScore = static_cast<float>(LoadInt("SaveScore", RoundToInt(totalScore)));
  totalCoin = LoadInt("SaveCoin", 0);
  totalKey = LoadInt("SaveKey", 0);
  totalSkis = LoadInt("SaveSkis", 5);
  totalHeadStart = LoadInt("SaveHeadStart", 3);
  totalScoreBooster = LoadInt("SaveScoreBooster", 0);

  codeHeroUse = LoadCode("SaveBodyHero");
  codeSkisUse = LoadCode("SaveSkisHero");

  levelUpgradeRocket = LoadInt("SaveLevelRocket", 0);
  levelUpgradePower = LoadInt("SaveLevelPower", 0);
  levelUpgradeMagnet = LoadInt("SaveLevelMagnet", 0);
  levelUpgradeXPoint = LoadInt("SaveLevelXPoint", 0);
  levelUpgradeCable = LoadInt("SaveLevelCable", 0);
  levelUpgradeSkis = LoadInt("SaveLevelSkis", 0);

  listHeroUnlock = LoadCodeList("SaveHeroUnlock");
  listSkisUnlock = LoadCodeList("SaveSkisUnlock");

  bonusFacebook = LoadText("SaveBonusFacebook", "No");
  autoCheckLang = LoadInt("SaveCheckLanguage", 1);

  // Language: the device's while it has never been matched, else the stored choice.
  const LanguageLink& lang = Languages();
  bool detected = false;
  if (autoCheckLang == 1) {
    std::string code = lang.ConvertDeviceLanguage(vg::Device::InterfaceLanguage());
    int i = lang.IndexOf(code);
    if (lang.Supported(i)) {
      indexLanguage = i;
      autoCheckLang = 0;
      SaveCheckLanguage();
      SaveText("SaveSetLanguage", code);
      detected = true;
    }
  }
  if (!detected) {
    int i = lang.IndexOf(LoadText("SaveSetLanguage", "EN"));
    if (i < 0) i = 0;
    if (lang.Supported(i)) indexLanguage = i;
  }
  if (indexLanguage < 0) indexLanguage = 0;
  if (fbName == "Null") fbName = lang.NoNameText(indexLanguage);

  volumeBackground = LoadInt("SaveSetVolumeBG", 1);
  volumeAction = LoadInt("SaveSetVolumeAT", 1);
  reducedEffect = LoadInt("SaveReducedEffect", 0);
  valueSensitivity = LoadInt("SaveSensitivity", 60);
  countryEnemy = LoadInt("SaveCountryEnemy", 1);
  curvedWorld = LoadInt("SaveCurvedWorld", 1);

  clickRate = LoadInt("SaveRateGame", 0);
  coinMaxInvite = LoadInt("SaveCheckInviteFB", 5000);

  // A saved track position of another data version means nothing to this one.
  if (store.GetInt("SaveVersionCode", 0) != versionCode) {
    store.SetInt("SaveVersionCode", versionCode);
    SaveLoadData::DeleteVar("SaveIndexTypeTerrain");
    SaveLoadData::DeleteVar("SaveIndexRunTerrain");
    SaveLoadData::DeleteVar("SavePointRunTerrain");
    SaveLoadData::DeleteVar("SaveCodeRunTerrain");
  }

  indexTypeTerrain = LoadInt("SaveIndexTypeTerrain", 0);
  indexRunTerrain = LoadInt("SaveIndexRunTerrain", 0);
  pointRunTerrain = LoadThousandths("SavePointRunTerrain");
  pointHeroTerrain = LoadThousandths("SavePointHeroTerrain");
  listCodeTerrain = LoadText("SaveCodeRunTerrain", "");

  gameGuide = LoadText("SaveGameGuide", "YES");

  // Day change. A stored day that is not three ints reads as absent ("1;1;2000").
  std::vector<int> oldDay;
  if (!LoadIntTuple("SaveOldDay", 3, &oldDay)) oldDay = {1, 1, 2000};
  vg::LocalTime today = vg::Device::Now();
  if (oldDay[0] == today.day && oldDay[1] == today.month && oldDay[2] == today.year) {
    newMissions = false;
    newChallenge = false;
  } else {
    newMissions = true;
    newChallenge = true;
    SaveText("SaveOldDay",
             std::to_string(today.day) + ";" + std::to_string(today.month) + ";" + std::to_string(today.year));
    coinMaxInvite = 5000;
    SaveCheckInviteFB();
  }

  dataMissionsUse = LoadText("SaveDataMissions", "");
  dataChallengeUse = LoadText("SaveDataChallenge", "");
  dataMissionsOld = LoadText("SaveDataMissionsOld", "");
  dataChallengeOld = LoadText("SaveDataChallengeOld", "");

  namePlayOnline = WithoutSpaces(LoadText("NetworkNamePlay", ""));
  if (namePlayOnline.empty()) namePlayOnline = GeneratedName("Play");
  nameRoomOnline = WithoutSpaces(LoadText("NetworkNameRoom", ""));
  if (nameRoomOnline.empty()) nameRoomOnline = GeneratedName("Room");

  // Fewer than three parts (or parts that are not ints) read as absent: "0;0;0".
  std::vector<int> bonus;
  if (!LoadIntTuple("SaveBonusWinFirst", 3, &bonus)) bonus = {0, 0, 0};
  bonusFirst = bonus[0];
  bonusWin = bonus[1];
  totalWin = bonus[2];
}

}  // namespace velgrim
