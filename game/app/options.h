#pragma once
// The game's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velgrim {

struct Options {
  bool headless = false;
  std::string dataDir;          // empty: the user's data folder
  uint64_t seed = 0;
  bool seedGiven = false;
  int64_t frames = -1;          // < 0: run until quit
  std::string scriptFile;
  std::string dumpStateFile;
  std::string screenshotFile;
  int64_t atFrame = -1;
  bool autoplay = false;
  bool race = false;            // with autoplay: the built-in player goes online and races
  std::string scene;            // empty: the loading scene
  std::string open;             // a registered page or dialog to open once the main page shows
  std::string scoreServer;      // empty: the local server
  std::string rooms;            // HOST:PORT, empty: the local room service
  std::string recordFile;       // --record: the first run becomes this video
  bool unpaced = false;         // a window draws as fast as it can instead of 60 frames a second
  std::string frameTimesFile;   // per frame: interval and work time in milliseconds
  bool drawEveryFrame = false;  // headless: draw every frame on llvmpipe (benchmarks; no option)
  int width = 480;
  int height = 800;
  bool help = false;
};

// Parses argv; on error returns nullopt and sets error to one clear line. `--open NAME` must
// name a registered page or dialog (game/ui/screens/screen_catalog.h).
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);
// The options, and the names --open takes.
std::string UsageText();

}  // namespace velgrim
