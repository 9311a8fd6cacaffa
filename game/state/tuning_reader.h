#pragma once
// Reading a tuning file (assets/tuning/*.json): every value must be there and make sense, and a
// TuningError names the file, the section and the entry. Shared by the run's and the shop's
// tuning; kept out of widely included headers because of nlohmann/json.hpp.
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "game/core/json_numbers.h"
#include "game/state/run_tuning.h"

namespace velgrim::tuning {

using nlohmann::json;

// assets/tuning/<name> under $VELGRIM_ASSETS when set, else the build's asset folder.
inline std::string TuningFile(const char* name) { return vg::AssetPath(std::string("tuning/") + name); }

// A value of a tuning file as the type of its field; empty when it converted, else why not (a
// number its field cannot hold is out of range, never a wrapped value).
inline std::string Convert(const json& v, int& out) { return JsonToInt(v, out); }
inline std::string Convert(const json& v, float& out) { return JsonToFloat(v, out); }
inline std::string Convert(const json& v, std::string& out) {
  if (!v.is_string()) return "has the wrong type";
  out = v.get<std::string>();
  return {};
}
inline std::string Convert(const json& v, bool& out) {
  if (!v.is_boolean()) return "has the wrong type";
  out = v.get<bool>();
  return {};
}
template <class T>
std::string Convert(const json& v, std::vector<T>& out) {
  if (!v.is_array()) return "has the wrong type";
  for (const json& e : v) {
    T item{};
    if (std::string why = Convert(e, item); !why.empty()) return why;
    out.push_back(std::move(item));
  }
  return {};
}

class Reader {
 public:
  // `what` names the tuning in messages ("run tuning", "shop tuning").
  Reader(std::string what, std::string file) : what_(std::move(what)), file_(std::move(file)) {}

  [[noreturn]] void Fail(const std::string& where, const std::string& message) const {
    throw TuningError(what_ + " " + file_ + " " + where + ": " + message);
  }

  // The file's text.
  std::string Text() const {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) Fail("", "cannot be read (set VELGRIM_ASSETS to the asset folder)");
    return text.str();
  }

  // The file's text as a JSON object (comments allowed).
  json Root(std::string_view text) const {
    json root;
    try {
      root = json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::exception& e) {
      Fail("", "is not valid JSON (" + vg::EscapeForLog(e.what(), 200) + ")");
    }
    if (!root.is_object()) Fail("", "must be an object");
    return root;
  }
  json Root() const { return Root(Text()); }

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

  // One of the reward kinds by its name in tuning files ("coins", "keys", ...).
  Balance RewardKind(const char* section, const std::string& name) const {
    for (int i = 0; i < kRewardKindCount; ++i)
      if (name == BalanceName(static_cast<Balance>(i))) return static_cast<Balance>(i);
    Fail(section, "unknown reward kind \"" + vg::EscapeForLog(name) + "\"");
  }

 private:
  std::string what_;
  std::string file_;
};

}  // namespace velgrim::tuning
