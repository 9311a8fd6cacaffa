// The localized text table. The first two bytes pick a part of the real file (a top-level field
// or one entry of "texts", "composite" or "rows"), and the rest of the input, as JSON, is
// checked as that part with the real file's language codes; 0 instead makes the whole input the
// file. Checking one part is what the whole load does for each part, so the fuzzer gets
// through many more inputs than a whole table each time would allow. Any input gives every
// entry in all eleven languages, or one error line naming the file and the entry.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/ui/all_languages_json.h"

namespace {

using nlohmann::json;

constexpr const char* kPath = "texts/all_languages.json";

const json& RealTable() {
  static const json table = json::parse(fuzz::SourceFile("assets/texts/all_languages.json"));
  return table;
}

// Every top-level field and every entry of the sections, as (section, key).
const std::vector<std::pair<std::string, std::string>>& Parts() {
  static const std::vector<std::pair<std::string, std::string>> parts = [] {
    std::vector<std::pair<std::string, std::string>> out;
    const json& t = RealTable();
    for (auto it = t.begin(); it != t.end(); ++it) {
      out.push_back({"", it.key()});
      if (it->is_object())
        for (auto in = it->begin(); in != it->end(); ++in) out.push_back({it.key(), in.key()});
    }
    return out;
  }();
  return parts;
}

void CheckError(const velgrim::TextTableError& e) {
  const std::string_view what = e.what();
  fuzz::Check(what.rfind(std::string("texts file ") + kPath, 0) == 0, "an error names the file");
  // At worst three unknown language names, each its first 80 bytes shown as \xNN: about 1,000
  // characters, and the entry's name and the counts around them.
  fuzz::CheckOneLine(what, 1400, "an error is one bounded line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t which = (data[0] | data[1] << 8) % (Parts().size() + 1);
  try {
    if (which == 0) {
      velgrim::LoadedLanguages loaded = velgrim::AllLanguages::Parse(text, kPath, 5000);
      fuzz::Check(!loaded.gameName.empty(), "the game has a name");
      for (const auto& [name, entry] : loaded.texts)
        for (const std::string& t : entry) fuzz::Check(!t.empty(), "no translation is empty");
      return 0;
    }
    const json piece = json::parse(text, nullptr, false);
    if (piece.is_discarded()) return 0;
    const auto& [section, key] = Parts()[which - 1];
    velgrim::CheckLanguagesPart(RealTable().at("listLangShort"), section, key, piece, kPath);
  } catch (const velgrim::TextTableError& e) {
    CheckError(e);
  }
  return 0;
}
