#pragma once
// The real game for the benchmarks: a fresh install (an empty data folder) played by the built-in
// player, brought into steady play.
#include <filesystem>
#include <memory>
#include <string>

#include "game/app/app.h"
#include "game/state/modules.h"

namespace bench {

inline bool Playing() { return velgrim::Modules::statusGame == velgrim::StatusGame::play; }

// Starts the game headless in `dataDir` (emptied first), drawing every frame when `draw`, and
// steps it through the loading screen and the first 10 s of the first run. Null with `error`
// set when it cannot start or never gets there.
inline std::unique_ptr<velgrim::GameSession> StartSteadyGame(const std::filesystem::path& dataDir, bool draw,
                                                            std::string* error) {
  std::filesystem::remove_all(dataDir);
  velgrim::Options options;
  options.headless = true;
  options.autoplay = true;
  options.drawEveryFrame = draw;
  options.dataDir = dataDir.string();
  options.seed = 2024;
  options.seedGiven = true;
  int status = 0;
  auto session = velgrim::GameSession::Start(options, error, &status);
  if (!session) return nullptr;
  constexpr int kWarmPlayFrames = 600, kMaxFrames = 3000;
  int warm = 0;
  for (int i = 0; i < kMaxFrames && warm < kWarmPlayFrames; ++i) {
    session->Step();
    warm = Playing() ? warm + 1 : 0;
  }
  if (warm < kWarmPlayFrames) {
    *error = "the built-in player never got 10 s into a run";
    return nullptr;
  }
  return session;
}

}  // namespace bench
