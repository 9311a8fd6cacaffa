#pragma once
#include <memory>
#include <string>

#include "game/app/options.h"

namespace vg {
class Platform;
class Renderer;
class World;
namespace ui {
class CanvasOverlay;
}
}  // namespace vg

namespace velgrim {

class DesktopVideoRecorder;

// The game's world as the program runs it: the platform, the subsystems in their order, the
// interface overlay and the first scene. RunGame steps it until the end; benchmarks step it
// too, so they measure the game exactly as it is played.
class GameSession {
 public:
  // Null with a one-line error and the exit status for it when the game cannot start.
  static std::unique_ptr<GameSession> Start(const Options& options, std::string* error, int* status);
  ~GameSession();

  // One frame of the fixed frame time.
  void Step();
  vg::World& world() { return *world_; }
  vg::Renderer& renderer() { return *renderer_; }
  DesktopVideoRecorder& video() { return *video_; }  // installed as the game's recorder
  int64_t frame() const { return frame_; }

 private:
  GameSession() = default;
  std::unique_ptr<vg::Platform> platform_;
  std::unique_ptr<vg::World> world_;
  vg::Renderer* renderer_ = nullptr;
  std::unique_ptr<vg::ui::CanvasOverlay> canvas_;
  DesktopVideoRecorder* video_ = nullptr;
  bool notificationsInstalled_ = false;
  int64_t frame_ = 0;
};

// Runs the game until it quits or --frames runs out; returns the exit status.
int RunGame(const Options& options);
}  // namespace velgrim
