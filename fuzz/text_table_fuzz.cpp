// The localized text table. The first two bytes pick a place in the real file (one entry, one
// section, or 0: the whole file); the rest of the input is the JSON put there, or, when it is
// no JSON, the place is left out. So the fuzzer works on one piece while the rest of the real
// table holds it together. Any input gives every entry in all eleven languages, or one error
// line naming the file and the entry.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/ui/all_languages_json.h"

namespace {

using nlohmann::json;

constexpr const char* kPath = "texts/all_languages.json";

json& RealTable() {
  static json table = json::parse(fuzz::SourceFile("assets/texts/all_languages.json"));
  return table;
}

// Every member of the top level and of its sections, as (parent, key).
const std::vector<std::pair<json::json_pointer, std::string>>& Places() {
  static const std::vector<std::pair<json::json_pointer, std::string>> places = [] {
    std::vector<std::pair<json::json_pointer, std::string>> out;
    const json& t = RealTable();
    for (auto it = t.begin(); it != t.end(); ++it) {
      out.push_back({json::json_pointer(""), it.key()});
      if (it->is_object())
        for (auto in = it->begin(); in != it->end(); ++in) out.push_back({json::json_pointer("/" + it.key()), in.key()});
    }
    return out;
  }();
  return places;
}

void Check(const std::function<velgrim::LoadedLanguages()>& load) {
  try {
    velgrim::LoadedLanguages loaded = load();
    fuzz::Check(!loaded.gameName.empty(), "the game has a name");
    for (const auto& [name, entry] : loaded.texts)
      for (const std::string& t : entry) fuzz::Check(!t.empty(), "no translation is empty");
  } catch (const velgrim::TextTableError& e) {
    const std::string_view what = e.what();
    fuzz::Check(what.rfind(std::string("texts file ") + kPath, 0) == 0, "an error names the file");
    fuzz::CheckOneLine(what, 800, "an error is one bounded line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t which = (data[0] | data[1] << 8) % (Places().size() + 1);
  if (which == 0) {
    Check([&] { return velgrim::AllLanguages::Parse(text, kPath, 5000); });
    return 0;
  }
  const auto& [parentAt, key] = Places()[which - 1];
  json& parent = RealTable()[parentAt];
  json piece = json::parse(text, nullptr, false);
  json saved = std::move(parent[key]);
  if (piece.is_discarded())
    parent.erase(key);
  else
    parent[key] = std::move(piece);
  Check([&] { return velgrim::LoadLanguagesJson(RealTable(), kPath, 5000); });
  parent[key] = std::move(saved);
  return 0;
}
