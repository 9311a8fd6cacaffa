#include "game/state/run_tuning.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "game/core/json_numbers.h"

namespace velgrim {

namespace {

using nlohmann::json;

// A value of the file as the type of its field; empty when it converted, else why not.
std::string Convert(const json& v, int& out) { return JsonToInt(v, out); }
std::string Convert(const json& v, float& out) { return JsonToFloat(v, out); }
std::string Convert(const json& v, std::string& out) {
  if (!v.is_string()) return "has the wrong type";
  out = v.get<std::string>();
  return {};
}
std::string Convert(const json& v, std::vector<float>& out) {
  if (!v.is_array()) return "has the wrong type";
  for (const json& e : v) {
    float f = 0;
    if (std::string why = Convert(e, f); !why.empty()) return why;
    out.push_back(f);
  }
  return {};
}

class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw TuningError("run tuning " + file_ + " " + where + ": " + what);
  }

  const json& Section(const json& root, const char* name) const {
    auto it = root.find(name);
    if (it == root.end() || !it->is_object()) Fail(name, "must be an object");
    return *it;
  }

  template <class T>
  T Need(const json& section, const char* sectionName, const char* key) const {
    auto it = section.find(key);
    if (it == section.end()) Fail(sectionName, std::string("\"") + key + "\" is missing");
    T out{};
    if (std::string why = Convert(*it, out); !why.empty()) Fail(sectionName, std::string("\"") + key + "\" " + why);
    return out;
  }

  float Positive(const json& s, const char* name, const char* key) const {
    const float v = Need<float>(s, name, key);
    if (!(v > 0)) Fail(name, std::string("\"") + key + "\" must be above 0");
    return v;
  }
  float NotNegative(const json& s, const char* name, const char* key) const {
    const float v = Need<float>(s, name, key);
    if (!(v >= 0)) Fail(name, std::string("\"") + key + "\" must not be negative");
    return v;
  }
  int Count(const json& s, const char* name, const char* key, int lowest) const {
    const int v = Need<int>(s, name, key);
    if (v < lowest) Fail(name, std::string("\"") + key + "\" must be at least " + std::to_string(lowest));
    return v;
  }
  vg::Vec2 Range(const json& s, const char* name, const char* key) const {
    const auto v = Need<std::vector<float>>(s, name, key);
    if (v.size() != 2 || v[0] < 0 || v[1] < v[0]) Fail(name, std::string("\"") + key + "\" must be [low, high]");
    return {v[0], v[1]};
  }

 private:
  std::string file_;
};

Balance RewardKindNamed(const Reader& r, const std::string& name) {
  for (int i = 0; i < kRewardKindCount; ++i)
    if (name == BalanceName(static_cast<Balance>(i))) return static_cast<Balance>(i);
  r.Fail("bonusBox", "unknown reward kind \"" + vg::EscapeForLog(name) + "\"");
}

}  // namespace

std::string RunTuningFile() { return vg::AssetPath("tuning/run.json"); }

RunTuning LoadRunTuning(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) Reader(file).Fail("", "cannot be read (set VELGRIM_ASSETS to the asset folder)");
  return ParseRunTuning(text.str(), file);
}

RunTuning ParseRunTuning(std::string_view text, const std::string& file) {
  const Reader r(file);
  json root;
  try {
    root = json::parse(text, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::exception& e) {
    r.Fail("", "is not valid JSON (" + vg::EscapeForLog(e.what(), 200) + ")");
  }
  if (!root.is_object()) r.Fail("", "must be an object");

  RunTuning t;
  {
    const char* n = "speed";
    const json& s = r.Section(root, n);
    t.startSpeed = r.Positive(s, n, "start");
    t.topSpeed = r.Positive(s, n, "top");
    if (t.topSpeed < t.startSpeed) r.Fail(n, "\"top\" must not be below \"start\"");
    t.rampEverySeconds = r.Positive(s, n, "rampEverySeconds");
    t.rampStep = r.NotNegative(s, n, "rampStep");
    t.flightFactor = r.Positive(s, n, "flightFactor");
    t.afterSlowingHit = r.NotNegative(s, n, "afterSlowingHit");
    t.extraRunAnimation = r.NotNegative(s, n, "extraRunAnimation");
    t.topRunAnimation = r.Positive(s, n, "topRunAnimation");
  }
  {
    const char* n = "ranges";
    const json& s = r.Section(root, n);
    t.clearedOnContinue = r.NotNegative(s, n, "clearedOnContinue");
    t.movingBarriersStart = r.Positive(s, n, "movingBarriersStart");
    t.coinsShown = r.Positive(s, n, "coinsShown");
    t.itemsReact = r.Positive(s, n, "itemsReact");
    t.hiddenBehind = r.NotNegative(s, n, "hiddenBehind");
  }
  {
    const char* n = "durations";
    const json& s = r.Section(root, n);
    t.hoverboard = r.Range(s, n, "hoverboard");
    t.sneakers = r.Range(s, n, "sneakers");
    t.magnet = r.Range(s, n, "magnet");
    t.jetpack = r.Range(s, n, "jetpack");
    t.doublePoints = r.Range(s, n, "doublePoints");
    t.hoverbike = r.Range(s, n, "hoverbike");
    t.perUpgradeLevel = r.NotNegative(s, n, "perUpgradeLevel");
    t.highestUpgradeLevel = r.Count(s, n, "highestUpgradeLevel", 0);
    t.chaserFallsBackAfter = r.Count(s, n, "chaserFallsBackAfter", 0);
    t.bonusSceneCamera = r.NotNegative(s, n, "bonusSceneCamera");
  }
  {
    const char* n = "continue";
    const json& s = r.Section(root, n);
    t.continueFirstPrice = r.Count(s, n, "firstPrice", 1);
    t.continueGrowth = r.Count(s, n, "growth", 1);
    t.continueOfferSeconds = r.Count(s, n, "offerSeconds", 1);
  }
  {
    const char* n = "firstGameBonus";
    const json& s = r.Section(root, n);
    t.firstGameBonusCoins = r.Count(s, n, "coins", 0);
    t.firstGameBonusBoard = r.Need<std::string>(s, n, "board");
    if (t.firstGameBonusBoard.size() != 3) r.Fail(n, "\"board\" must be a three-digit board code");
  }
  {
    const char* n = "caps";
    const json& s = r.Section(root, n);
    t.maxHoverboards = r.Count(s, n, "hoverboards", 0);
    t.maxHeadStarts = r.Count(s, n, "headStarts", 0);
    t.maxScoreBoosters = r.Count(s, n, "scoreBoosters", 0);
  }
  {
    const char* n = "bonusBox";
    const json& s = r.Section(root, n);
    const json& rewards = s.contains("rewards") ? s["rewards"] : json();
    if (!rewards.is_array() || rewards.empty()) r.Fail(n, "\"rewards\" must list what a box may pay");
    for (const json& e : rewards) {
      if (!e.is_object()) r.Fail(n, "each reward must be an object");
      t.bonusBox.push_back({RewardKindNamed(r, r.Need<std::string>(e, n, "kind")), r.Count(e, n, "amount", 1)});
    }
  }
  {
    const char* n = "coinSound";
    const json& s = r.Section(root, n);
    t.coinPitchLowest = r.Positive(s, n, "lowestPitch");
    t.coinPitchHighest = r.Positive(s, n, "highestPitch");
    t.coinPitchStep = r.NotNegative(s, n, "step");
    if (t.coinPitchHighest < t.coinPitchLowest) r.Fail(n, "\"highestPitch\" must not be below \"lowestPitch\"");
  }
  return t;
}

const RunTuning& GameRunTuning() {
  static const RunTuning tuning = LoadRunTuning(RunTuningFile());
  return tuning;
}

}  // namespace velgrim
