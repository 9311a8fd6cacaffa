#pragma once
// The program's window, GL context and event pump.
//
//   vg::PlatformOptions opts;            // from the command line
//   opts.headless = true;
//   opts.screenshotPath = "shot.png"; opts.screenshotFrame = 120;
//   auto platform = vg::Platform::Create(opts, &error);   // null + error when unusable
//   vg::World world;
//   vg::Renderer& renderer = platform->Attach(world);     // event pump + renderer subsystems
//   while (!world.quitRequested()) world.Step(dt);
//
// Attach adds two subsystems to the world: the event pump (first, so it runs in the input
// phase before any input subsystem added later) and the Renderer (render phase), which
// presents the frame and writes the requested screenshot. The platform, the world and the
// renderer may be destroyed in any order.
//
// Headless modes: no window, and by default no GL either until a picture is asked for
// (a screenshot frame, or a render target that is read); frames with no picture wanted are
// not drawn at all, which keeps long simulated runs fast.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/math.h"

union SDL_Event;

namespace vg {

class World;
class Renderer;
class GraphicsDevice;

enum class HeadlessGraphics {
  OnDemand,  // create the offscreen GL context the first time a picture is needed
  Always,    // create it at start-up (tests, benchmarks)
  Never,     // pure simulation: nothing is ever drawn; render targets read as their clear colour
};

struct PlatformOptions {
  bool headless = false;
  int width = 480;    // portrait reference size
  int height = 800;
  std::string title = "Velgrim";
  bool resizable = true;
  bool vsync = true;
  bool desktopGl = false;  // ask for the desktop GL 3.3 core fallback instead of OpenGL ES 3.0
  HeadlessGraphics headlessGraphics = HeadlessGraphics::OnDemand;
  // Headless only: draw the main view every frame, not just on frames whose picture is wanted.
  bool drawEveryFrame = false;
  // --screenshot FILE --at-frame N: after frame N (World time.frameCount) is drawn, write FILE (PNG).
  std::string screenshotPath;
  int64_t screenshotFrame = 0;
};

class Platform {
 public:
  using EventListener = std::function<void(const SDL_Event&)>;

  // Starts SDL (events; video with a window) and the GL context the options ask for.
  // Returns null with a one-line reason in *error when no usable window or context exists.
  static std::unique_ptr<Platform> Create(const PlatformOptions& options, std::string* error = nullptr);
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Adds the event pump and a Renderer to the world (once per world, before its first Step).
  Renderer& Attach(World& world);

  // Every SDL event polled in the input phase goes to each listener, in the order added.
  // A window close also makes the world's quit request. Listeners may be added or removed
  // from inside a listener. Returns a handle for RemoveEventListener.
  int AddEventListener(EventListener listener);
  void RemoveEventListener(int handle);
  // Polls and dispatches pending events now (the attached pump calls it every frame).
  void PumpEvents(World& world);

  // Same as the screenshot options; another request replaces the previous one.
  void RequestScreenshot(const std::string& path, int64_t frame);

  const PlatformOptions& options() const;
  bool headless() const;
  bool hasGraphics() const;  // a GL context exists now
  Vec2 screenSize() const;   // pixels of the frame (the drawable; options' size headless)
  Renderer* renderer() const;  // of the last attached world

  struct Impl;

 private:
  explicit Platform(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace vg
