#pragma once
// Helpers of the run-flow scenarios: a data folder prepared as a returning player's, an input
// script file, and one start of the real game with its state dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/device/device.h"
#include "engine/store/settings_store.h"
#include "game/state/modules.h"
#include "game/state/profile.h"
#include "game/state/save_load_data.h"
#include "game/state/startup.h"
#include "scenario/run_program.h"

namespace scenario {

// The frame by which the loading scene has handed over to the main page (headless, fixed
// frame time, so always the same).
inline constexpr int kMenuFrame = 240;

// Starts the game once on `dir` the way it would start, lets `edit` change the record and
// saves what it changed through the game's own save operations, as a player's earlier
// sessions would have left it.
inline void PrepareData(const TempDir& dir, const std::function<void()>& edit) {
  using velgrim::Modules;
  std::string error;
  ASSERT_TRUE(vg::Settings::Open(dir.str(), &error)) << error;
  vg::Device::ForgetIdentifier();
  Modules::ResetToInitialValues();
  velgrim::SaveLoadData::khoaBiMat = velgrim::SaveLoadData::BuiltInKey();
  velgrim::RunStartupLoad();
  edit();
  vg::Settings::Close();
  vg::Device::ForgetIdentifier();
  Modules::ResetToInitialValues();
}

// A copy of a prepared folder, so each look at a run starts from the same saved state.
class DataCopy : public TempDir {
 public:
  explicit DataCopy(const TempDir& from) {
    std::filesystem::copy(from.str(), str(), std::filesystem::copy_options::recursive |
                                                 std::filesystem::copy_options::overwrite_existing);
  }
  // A copy of a copy is a folder of its own too.
  DataCopy(const DataCopy& from) : DataCopy(static_cast<const TempDir&>(from)) {}
};

inline std::string WriteScript(const TempDir& dir, const std::string& name, const std::string& lines) {
  const std::string path = dir.file(name);
  std::ofstream(path) << lines;
  return path;
}

inline nlohmann::json Play(const TempDir& data, const TempDir& out, const std::string& script, int frames,
                           const std::string& dumpName = "dump.json") {
  const std::string dump = out.file(dumpName);
  auto r = RunProgram("velgrim", {"--headless", "--seed", "7", "--data-dir", data.str(), "--script", script,
                                  "--frames", std::to_string(frames), "--dump-state", dump});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return nlohmann::json::parse(ReadFile(dump), nullptr, false);
}

}  // namespace scenario
