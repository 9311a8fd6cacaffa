// The run flow gives the same state record as the recorded runs in tests/golden/flow: the
// same saved data, seed and input script end in the same --dump-state, field for field.
//
// The recordings were first made before the game layer was reshaped (profile table and wallet,
// events, the page and dialog stack), and made again when the track's content changed (more
// keys, flight power-ups away from roofs: other draws, other runs), with every coin carrying its
// magnet pull from the start. What may differ from a recording of the first kind is listed in
// kRenamed and kAdded below and nothing else. VELGRIM_WRITE_GOLDEN=1 records the files again
// from this build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "flow_scenario.h"

namespace {

using nlohmann::json;
using velgrim::SaveLoadData;

std::string GoldenPath(const std::string& name) {
  return std::string(VELGRIM_SOURCE_DIR) + "/tests/golden/flow/" + name + ".json";
}

bool Recording() {
  const char* v = std::getenv("VELGRIM_WRITE_GOLDEN");
  return v && std::string(v) == "1";
}

// What the reshaping changed on purpose, and nothing else: the flow names what is open by the
// names pages and dialogs are registered under; the wallet keeps mystery boxes won in a run
// until a page opens them, and the settings name the privacy-policy page (fields the
// recordings did not have).
const std::map<std::string, std::string> kRenamed = {
    {"newBestScore", "NewBest"}, {"rankings", "Leaderboards"}, {"saveMe", "SaveMe"},     {"pause", "Pause"},
    {"resumeCount", "ResumeCount"}, {"bonusFirst", "BonusFirst"}, {"rate", "Rate"}};
const std::map<std::string, json> kAdded = {
    {"mysteryBoxesToOpen", 0}, {"linkPrivacyPolicy", "http://127.0.0.1:8080/Others/PrivacyPolicy.html"}};
// Sections of facts the recordings leave out; their own scenarios check them (the view audit is
// how the camera framed the run: the look, not the run; the online race is never entered here).
const std::set<std::string> kNotRecorded = {"economy", "goals", "scores", "viewAudit", "social", "online"};

json AsNow(json recorded) {
  auto rename = [](json& v) {
    if (!v.is_string()) return;
    auto it = kRenamed.find(v.get<std::string>());
    if (it != kRenamed.end()) v = it->second;
  };
  json& flow = recorded["flow"];
  rename(flow["page"]);
  for (json& d : flow["dialogs"]) rename(d);
  for (const auto& [field, value] : kAdded)
    if (!recorded.contains(field)) recorded[field] = value;
  // The leaderboards page takes the run's values as it opens and clears the mark they are
  // there (the page of the recordings cleared it only as it was left).
  if (flow["page"] == "Leaderboards") recorded["showScorePlay"] = false;
  return recorded;
}

void ExpectAsRecorded(json dump, const std::string& name) {
  ASSERT_TRUE(dump.is_object()) << name << ": no state dump";
  for (const std::string& section : kNotRecorded) dump.erase(section);
  if (Recording()) {
    std::filesystem::create_directories(std::filesystem::path(GoldenPath(name)).parent_path());
    std::ofstream(GoldenPath(name)) << dump.dump(2) << "\n";
    return;
  }
  const json recorded = json::parse(scenario::ReadFile(GoldenPath(name)), nullptr, false);
  ASSERT_TRUE(recorded.is_object()) << "no recording " << GoldenPath(name);
  json expected = AsNow(recorded);
  // The visible texts were not recorded; the fields beside them were.
  if (!expected["flow"].contains("texts") && dump.contains("flow")) expected["flow"]["texts"] = dump["flow"].value("texts", json());
  // Field by field, so a difference names the field.
  for (auto it = expected.begin(); it != expected.end(); ++it)
    EXPECT_EQ(dump.value(it.key(), json()), it.value()) << name << ": " << it.key();
  for (auto it = dump.begin(); it != dump.end(); ++it)
    EXPECT_TRUE(expected.contains(it.key())) << name << ": new field " << it.key();
}

// A returning player's data, written through the store's protected path under the keys
// the game keeps (they do not change with the code).
void Returning(const scenario::TempDir& dir, const std::vector<std::pair<std::string, std::string>>& values) {
  scenario::PrepareData(dir, [&] {
    for (const auto& [key, value] : values) SaveLoadData::SaveData(key, value, true);
  });
}

// The device language decides the interface language of a fresh install; the recordings
// were made in English.
class FlowDeterminism : public ::testing::Test {
 protected:
  void SetUp() override { setenv("LC_ALL", "C", 1); }
};

using scenario::DataCopy;

// One scenario: a prepared folder, a script, and the frames at which the dump is compared;
// the last run's folder then starts once more to show what reached the disk.
struct Moment {
  int frames;
  const char* name;
};

void PlayAndCompare(const scenario::TempDir& data, const std::string& script, const std::vector<Moment>& moments,
                    const std::string& nextName) {
  scenario::TempDir out;
  const std::string scriptFile = scenario::WriteScript(out, "script.txt", script);
  for (size_t i = 0; i < moments.size(); ++i) {
    DataCopy copy(data);
    const json dump = scenario::Play(copy, out, scriptFile, moments[i].frames, std::string(moments[i].name) + ".json");
    ExpectAsRecorded(dump, moments[i].name);
    if (i + 1 == moments.size() && !nextName.empty()) {
      const json next = scenario::Play(copy, out, scenario::WriteScript(out, "none.txt", ""), 5, nextName + ".json");
      ExpectAsRecorded(next, nextName);
    }
  }
}

TEST_F(FlowDeterminism, ContinuesAndGameOver) {
  scenario::TempDir data;
  Returning(data, {{"SaveGameGuide", "NO"},
                   {"SaveKey", "5"},
                   {"SaveCoin", "100"},
                   {"SaveBonusWinFirst", "1;0;0"},
                   {"SaveRateGame", "1"}});
  PlayAndCompare(data,
                 "240 tap 240 560\n600 click ButtonSaveMe\n2060 click ButtonSaveMe\n2760 click ButtonTapContinue\n",
                 {{420, "continues-running"},
                  {590, "continues-first-crash"},
                  {2040, "continues-second-crash"},
                  {2700, "continues-game-over"},
                  {2820, "continues-after-run"}},
                 "continues-next-start");
}

TEST_F(FlowDeterminism, FirstGameBonus) {
  scenario::TempDir data;
  Returning(data, {{"SaveGameGuide", "NO"}, {"SaveRateGame", "1"}});
  PlayAndCompare(data, "240 tap 240 560\n800 click ButtonBonusOk\n",
                 {{790, "bonus-dialog"}, {860, "bonus-after-run"}}, "bonus-next-start");
}

TEST_F(FlowDeterminism, HomeFromPause) {
  scenario::TempDir data;
  Returning(data, {{"SaveGameGuide", "NO"}, {"SaveCoin", "50"}, {"SaveScore", "1"}, {"SaveRateGame", "1"}});
  PlayAndCompare(data, "240 tap 240 560\n380 click ButtonPause\n410 click ButtonHome\n",
                 {{400, "pause-paused"}, {480, "pause-home"}}, "pause-next-start");
}

TEST_F(FlowDeterminism, RateAndAutoplay) {
  // A fourth start that never rated: the prompt opens on the main page.
  scenario::TempDir rate;
  scenario::PrepareData(rate, [] {});
  scenario::PrepareData(rate, [] {});
  scenario::PrepareData(rate, [] {});
  PlayAndCompare(rate, "", {{320, "rate-prompt"}}, "");

  // A new player's autoplay: the guide, runs, the first-game bonus, the pages after a run.
  scenario::TempDir out;
  scenario::TempDir copy;
  const std::string dump = out.file("autoplay.json");
  auto r = scenario::RunProgram("velgrim", {"--headless", "--autoplay", "--seed", "7", "--data-dir", copy.str(),
                                            "--frames", "20000", "--dump-state", dump});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  ExpectAsRecorded(json::parse(scenario::ReadFile(dump), nullptr, false), "autoplay");
}

}  // namespace
