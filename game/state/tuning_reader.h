#pragma once
// Reading a tuning file (assets/tuning/*.json): every value must be there and make sense, and a
// TuningError names the file, the section and the entry. Shared by the run's and the shop's
// tuning; kept out of widely included headers because of nlohmann/json.hpp.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "game/state/run_tuning.h"

namespace velgrim::tuning {

using nlohmann::json;

// assets/tuning/<name> under $VELGRIM_ASSETS when set, else the build's asset folder.
inline std::string TuningFile(const char* name) {
  const char* env = std::getenv("VELGRIM_ASSETS");
  const std::filesystem::path dir = (env != nullptr && *env != '\0') ? env : VELGRIM_ASSETS_DIR;
  return (dir / "tuning" / name).string();
}

class Reader {
 public:
  // `what` names the tuning in messages ("run tuning", "shop tuning").
  Reader(std::string what, std::string file) : what_(std::move(what)), file_(std::move(file)) {}

  [[noreturn]] void Fail(const std::string& where, const std::string& message) const {
    throw TuningError(what_ + " " + file_ + " " + where + ": " + message);
  }

  // The whole file as a JSON object (comments allowed).
  json Root() const {
    std::ifstream in(file_);
    if (!in) Fail("", "cannot be read (set VELGRIM_ASSETS to the asset folder)");
    json root;
    try {
      root = json::parse(in, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::exception& e) {
      Fail("", std::string("is not valid JSON (") + e.what() + ")");
    }
    if (!root.is_object()) Fail("", "must be an object");
    return root;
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

  // One of the reward kinds by its name in tuning files ("coins", "keys", ...).
  Balance RewardKind(const char* section, const std::string& name) const {
    for (int i = 0; i < kRewardKindCount; ++i)
      if (name == BalanceName(static_cast<Balance>(i))) return static_cast<Balance>(i);
    Fail(section, "unknown reward kind \"" + name + "\"");
  }

 private:
  std::string what_;
  std::string file_;
};

}  // namespace velgrim::tuning
