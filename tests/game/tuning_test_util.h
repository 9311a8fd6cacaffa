#pragma once
// A tuning file broken in one place at a time must stop the load with one line that names the
// file and the entry (game/state/tuning_reader.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/store_test_util.h"
#include "game/state/run_tuning.h"

namespace velgrim {

struct TuningBreak {
  const char* what;
  void (*change)(nlohmann::json&);
  const char* named;  // what the message must say
};

inline nlohmann::json ReadTuningJson(const std::string& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, true, true);
}

// Each break applied to the shipped file, written as fileName in a fresh folder, and loaded.
template <class Load>
void ExpectEachBreakNamed(const std::string& shippedFile, const char* fileName, const std::vector<TuningBreak>& breaks,
                          Load load) {
  vgtest::TempDir dir;
  const std::string file = (std::filesystem::path(dir.path()) / fileName).string();
  for (const TuningBreak& b : breaks) {
    SCOPED_TRACE(b.what);
    nlohmann::json j = ReadTuningJson(shippedFile);
    b.change(j);
    std::ofstream(file) << j.dump();
    try {
      load(file);
      ADD_FAILURE() << "loaded";
    } catch (const TuningError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file), std::string::npos) << message;
      EXPECT_NE(message.find(b.named), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos);
    }
  }
  EXPECT_THROW(load(dir.path() + "/none.json"), TuningError);
}

}  // namespace velgrim
