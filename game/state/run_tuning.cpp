#include "game/state/run_tuning.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace velgrim {

namespace {

using nlohmann::json;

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
    try {
      return it->get<T>();
    } catch (const json::exception&) {
      Fail(sectionName, std::string("\"") + key + "\" has the wrong type");
    }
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
  r.Fail("bonusBox", "unknown reward kind \"" + name + "\"");
}

}  // namespace

std::string RunTuningFile() {
  const char* env = std::getenv("VELGRIM_ASSETS");
  const std::filesystem::path dir = (env != nullptr && *env != '\0') ? env : VELGRIM_ASSETS_DIR;
  return (dir / "tuning" / "run.json").string();
}

RunTuning LoadRunTuning(const std::string& file) {
  const Reader r(file);
  std::ifstream in(file);
  if (!in) r.Fail("", "cannot be read (set VELGRIM_ASSETS to the asset folder)");
  json root;
  try {
    root = json::parse(in, nullptr, true, /*ignore_comments=*/true);
  } catch (const json::exception& e) {
    r.Fail("", std::string("is not valid JSON (") + e.what() + ")");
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
