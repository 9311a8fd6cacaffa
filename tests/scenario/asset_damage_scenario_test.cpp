// A copy of the asset folder with one data file damaged, given through VELGRIM_ASSETS: the game
// (or the score server, for its own files) answers with one line naming the file and the entry,
// and stops with a non-zero status, or goes on where the file has a documented default (a
// sound is silent; a character field of the wrong type takes its default).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "scenario/flow_scenario.h"
#include "scenario/run_program.h"

namespace {

namespace fs = std::filesystem;
using scenario::TempDir;

enum class Damage { missing, truncated, garbage, hugeNumber, wrongType };

struct AssetCase {
  const char* name;
  const char* file;  // under the asset folder
  Damage damage;
  // The damaged files that stop the program give 4 from the game and 1 from the score server; 0
  // means it went on with a default.
  int exitCode;
  // Matched as plain text anywhere in the output, so a fragment of the message is enough.
  const char* line;  // besides the file's name, the line says this
  // hugeNumber and wrongType: this text of the file becomes that one
  const char* from = "";
  const char* to = "";
};

constexpr const char* kBarriers = "track/barriers.json";
constexpr const char* kScene = "track/downtown.json";
constexpr const char* kCharacters = "characters/characters.json";
constexpr const char* kSound = "sounds/EatCoin.json";
constexpr const char* kTexts = "texts/all_languages.json";
constexpr const char* kTuning = "tuning/run.json";
constexpr const char* kShop = "tuning/shop.json";
// The "server/" prefix also selects the program: the test starts the score server for these files
// and the game for the others.
constexpr const char* kMissions = "server/missions.json";
constexpr const char* kChallenges = "server/challenges.json";
constexpr const char* kCountries = "server/countries.json";

// The hugeNumber rows reach two different checks. 1e999 does not fit a double, so the JSON parser
// itself reports an overflow; 1e10 and 3e9 parse well and are turned down by the field's own
// range. The row for the texts file closes the number with a comma and a new key "x", which takes
// over the rest of the old string, so the overflow is the only thing wrong with the JSON.
const AssetCase kCases[] = {
    {"TrackMissing", kBarriers, Damage::missing, 4, "cannot be read"},
    {"TrackTruncated", kScene, Damage::truncated, 4, "is not valid JSON"},
    {"TrackGarbage", kBarriers, Damage::garbage, 4, "is not valid JSON"},
    {"TrackHugeNumber", kBarriers, Damage::hugeNumber, 4, "number overflow", "\"width\": 4.2", "\"width\": 1e999"},
    {"TrackWrongType", kBarriers, Damage::wrongType, 4, "barrierLow\": field \"width\" has the wrong type",
     "\"width\": 4.2", "\"width\": \"wide\""},
    {"CharactersMissing", kCharacters, Damage::missing, 4, "cannot be read"},
    {"CharactersTruncated", kCharacters, Damage::truncated, 4, "is not valid JSON"},
    {"CharactersGarbage", kCharacters, Damage::garbage, 4, "is not valid JSON"},
    {"CharactersHugeNumber", kCharacters, Damage::hugeNumber, 4, "number overflow", "\"moveLeftRight\": 5",
     "\"moveLeftRight\": 1e999"},
    {"CharactersWrongType", kCharacters, Damage::wrongType, 0, "tuning.moveLeftRight is not a number; using its default",
     "\"moveLeftRight\": 5", "\"moveLeftRight\": \"five\""},
    {"SoundMissing", kSound, Damage::missing, 0, "is missing; that sound stays silent"},
    {"SoundTruncated", kSound, Damage::truncated, 0, "not valid JSON"},
    {"SoundGarbage", kSound, Damage::garbage, 0, "not valid JSON"},
    {"SoundHugeNumber", kSound, Damage::hugeNumber, 0, "number overflow", "\"peak\": 0.7", "\"peak\": 1e999"},
    {"SoundWrongType", kSound, Damage::wrongType, 0, "recipe.peak: must be a number; that sound stays silent",
     "\"peak\": 0.7", "\"peak\": \"loud\""},
    {"TextsMissing", kTexts, Damage::missing, 4, "cannot be opened"},
    {"TextsTruncated", kTexts, Damage::truncated, 4, "is not valid JSON"},
    {"TextsGarbage", kTexts, Damage::garbage, 4, "is not valid JSON"},
    {"TextsHugeNumber", kTexts, Damage::hugeNumber, 4, "number overflow", "\"gameName\": \"Velgrim",
     "\"gameName\": 1e999, \"x\": \"Velgrim"},
    {"TextsWrongType", kTexts, Damage::wrongType, 4, "\"gameName\" must be a text", "\"gameName\": \"Velgrim - Multiplayer Runner\"",
     "\"gameName\": 7"},
    {"TuningMissing", kTuning, Damage::missing, 4, "cannot be read"},
    {"TuningTruncated", kTuning, Damage::truncated, 4, "is not valid JSON"},
    {"TuningGarbage", kTuning, Damage::garbage, 4, "is not valid JSON"},
    {"TuningHugeNumber", kTuning, Damage::hugeNumber, 4, "continue: \"firstPrice\" is out of range",
     "\"firstPrice\": 1", "\"firstPrice\": 1e10"},
    {"TuningWrongType", kTuning, Damage::wrongType, 4, "speed: \"start\" has the wrong type", "\"start\": 0.78",
     "\"start\": \"slow\""},
    {"ShopMissing", kShop, Damage::missing, 4, "cannot be read"},
    {"ShopHugeNumber", kShop, Damage::hugeNumber, 4, "consumables: \"hoverboard\" is out of range",
     "\"hoverboard\": 300", "\"hoverboard\": 3e9"},
    {"ShopWrongType", kShop, Damage::wrongType, 4, "upgrades: \"growth\" has the wrong type", "\"growth\": 2",
     "\"growth\": [2]"},
    {"MissionsMissing", kMissions, Damage::missing, 1, "cannot open"},
    {"MissionsTruncated", kMissions, Damage::truncated, 1, "not valid JSON"},
    {"ChallengesGarbage", kChallenges, Damage::garbage, 1, "not valid JSON"},
    {"MissionsHugeNumber", kMissions, Damage::hugeNumber, 1, "number overflow", "\"tokenKinds\": 5",
     "\"tokenKinds\": 1e999"},
    {"ChallengesWrongType", kChallenges, Damage::wrongType, 1, "challenges[0]: \"min\" missing or not a whole number",
     "\"min\": 300", "\"min\": \"few\""},
    {"CountriesWrongType", kCountries, Damage::wrongType, 1, "boxes[0]: coordinates must be numbers", "42.43",
     "\"north\""},
};

// Test names carry the case; this keeps its bytes out of them.
void PrintTo(const AssetCase& c, std::ostream* os) { *os << c.name; }

std::string Read(const fs::path& p) { return scenario::ReadFile(p.string()); }

// Returns void because ASSERT_NE needs that: it only leaves this function, and the caller has to
// ask HasFatalFailure before going on.
void Damaged(const fs::path& file, const AssetCase& c) {
  std::string text = Read(file);
  switch (c.damage) {
    // Returns rather than breaks, since the write at the end would create the file again.
    case Damage::missing: fs::remove(file); return;
    // Half of a JSON object lacks at least its closing brace, so the rest cannot parse.
    case Damage::truncated: text.resize(text.size() / 2); break;
    // The length of 14 is given because the text begins with a zero byte; without it the string
    // would come out empty and the file with it.
    case Damage::garbage: text = std::string("\x00\x01\xfe{{ not json", 14); break;
    case Damage::hugeNumber:
    case Damage::wrongType: {
      size_t at = text.find(c.from);
      // If the asset was edited and no longer holds this text, the case fails here instead of
      // running on an undamaged file.
      ASSERT_NE(at, std::string::npos) << c.from;
      // Changes the first occurrence only, so where a text such as "width": 4.2 may repeat, the
      // message expected is the one for its first place in the file.
      text.replace(at, std::string(c.from).size(), c.to);
      break;
    }
  }
  // Binary mode keeps the garbage bytes as they are.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Adds nothing of its own; it gives TEST_P a suite name and the case as its parameter.
class AssetDamage : public ::testing::TestWithParam<AssetCase> {};

TEST_P(AssetDamage, GetsOneLineNamingTheFile) {
  const AssetCase& c = GetParam();
  TempDir assets, data;
  // Each case damages its own fresh copy, so the source tree stays whole and no case sees
  // another's damage.
  fs::copy(std::string(VELGRIM_SOURCE_DIR) + "/assets", assets.str(), fs::copy_options::recursive);
  Damaged(fs::path(assets.str()) / c.file, c);
  // Without the intended damage, the run below would prove nothing.
  if (HasFatalFailure()) return;
  // A returning player's folder, so the only line is the damage's.
  scenario::PrepareData(data, [] {});

  // The variables go in front of the command as text, so the path is quoted to stay one word.
  const std::string env = std::string(scenario::kHeadlessEnv) + " VELGRIM_ASSETS=" + scenario::Quote(assets.str());
  // Searching backwards from position 0 can match only at the start, which makes this a test for
  // the prefix.
  const bool server = std::string(c.file).rfind("server/", 0) == 0;
  // The server would serve for ever if it took the damage: a time limit keeps the test bounded.
  auto r = server ? scenario::RunProgramUnder({"timeout", "20"}, "server/velgrim-server",
                                              {"--listen", "127.0.0.1:0", "--db", "sqlite:" + data.file("s.db")}, env)
                  : scenario::RunProgram("velgrim", {"--headless", "--data-dir", data.str(), "--frames", "1"}, env);
  // A server that accepted the damage would be ended by timeout, whose status 124 differs from the
  // expected 1. The game runs a single frame, so where it goes on with a default it ends by itself
  // with 0.
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
  // Counts line ends, so the message has to finish with one, and a second warning fails the case
  // even when the status is right.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  // Only the last part of the path is required: "EatCoin.json", not the "sounds" folder before it.
  EXPECT_NE(r.out.find(fs::path(c.file).filename().string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
  // Keeps the one line short: an error that quoted a large part of the damaged file would go over
  // this.
  EXPECT_LT(r.out.size(), 600u) << r.out;
}

// Names the tests after the cases instead of numbering them. GoogleTest takes only letters, digits
// and underscores here and needs each name once, which a new row in kCases must respect.
INSTANTIATE_TEST_SUITE_P(Cases, AssetDamage, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
