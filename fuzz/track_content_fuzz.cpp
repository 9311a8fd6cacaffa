// The track's content files: the first byte picks which file of the real assets the rest of the
// input replaces, so the fuzzer works on one file while the others (parsed once) hold it
// together. Any input gives content whose names all resolve, or one error line naming the file.
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzz_support.h"
#include "game/track/track_content_json.h"

namespace {

using nlohmann::json;

const char* const kFiles[] = {"rules.json",  "barriers.json", "themes.json",    "downtown.json",
                              "harbour.json", "park.json",     "bonus_road.json"};

const std::map<std::string, json>& RealFiles() {
  static const std::map<std::string, json> files = [] {
    std::map<std::string, json> out;
    for (const char* f : kFiles)
      out[f] = json::parse(fuzz::SourceFile(std::string("assets/track/") + f), nullptr, true, true);
    return out;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string replaced = kFiles[data[0] % (sizeof kFiles / sizeof kFiles[0])];
  // The loader's own parse of a file is the text path; here a file that is no JSON is skipped.
  json fuzzed = json::parse(reinterpret_cast<const char*>(data + 1), reinterpret_cast<const char*>(data + size),
                            nullptr, false, true);
  if (fuzzed.is_discarded()) return 0;
  const auto& real = RealFiles();
  auto files = [&](const std::string& name) -> const json* {
    if (name == replaced) return &fuzzed;
    auto it = real.find(name);
    return it == real.end() ? nullptr : &it->second;
  };
  try {
    velgrim::TrackContent c = velgrim::LoadTrackContentJson(files, "track");
    fuzz::Check(!c.normalScenes.empty(), "there is a normal scene");
    for (const auto& scene : c.scenes) {
      fuzz::Check(c.Theme(scene.theme) != nullptr, "every scene's theme exists");
      for (const auto& code : scene.codes) fuzz::Check(c.Segment(code) != nullptr, "every listed code has a segment");
    }
  } catch (const velgrim::TrackContentError& e) {
    const std::string what = e.what();
    fuzz::Check(what.rfind("track content", 0) == 0, "an error says what it is about");
    fuzz::CheckOneLine(what, 800, "an error is one bounded line");
  }
  return 0;
}
