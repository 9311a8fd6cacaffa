#pragma once
// The 3D renderer and 2D overlay, a World subsystem of the render phase.
//
// Each drawn frame: textures that changed are uploaded (only their dirty rectangle), cameras
// with a render target draw into it, screen cameras draw by increasing depth (opaque meshes
// batched by material and mesh and drawn instanced, the sky behind them, blob shadows,
// transparent meshes far to near, particles), then the overlays' DrawList2D on top. Objects
// outside a camera's view (after bending) or its layer mask are skipped.
//
// Without graphics (pure simulation, or headless before a picture is wanted) nothing is
// drawn, but particle systems still advance in the after-update phase, so a world that
// wants particles and no picture adds a plain `Renderer`.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/render/draw2d.h"
#include "engine/render/frame_stream.h"
#include "engine/render/image.h"
#include "engine/render/render_settings.h"

namespace vg {

class GraphicsDevice;
class Overlay2D;

struct RenderStats {
  int64_t framesDrawn = 0;  // frames whose main view was drawn
  int drawCalls = 0;        // of the last drawn frame, 3D and 2D
  int meshesDrawn = 0;
  int triangles = 0;        // of meshes, sprites and the overlay
  int meshesCulled = 0;     // outside the view or the camera's layers
  int particles = 0;
  int shadows = 0;
  int overlayCommands = 0;
  int textureUploads = 0;   // full or partial uploads in the last frame
};

class Renderer : public Subsystem {
 public:
  using DeviceFactory = std::function<std::shared_ptr<GraphicsDevice>()>;

  // No graphics: particles advance, nothing is drawn, render targets read as their clear colour.
  Renderer();
  // Draws with `device`. When it is null, `onDemand` (if set) is called the first time a
  // picture is wanted. drawEveryFrame false: only frames with a capture or screenshot due
  // are drawn (headless); a window always draws.
  Renderer(std::shared_ptr<GraphicsDevice> device, DeviceFactory onDemand, bool drawEveryFrame,
           int fallbackWidth = 480, int fallbackHeight = 800);
  ~Renderer() override;

  // Global world bending (same as RenderSettings::Get().bend).
  static void SetBend(float horizontal, float vertical, float horizontalBias, float verticalBias);
  static void SetBend(const BendParams& bend);
  static const BendParams& GetBend();

  // Overlays are asked in the order added; removing one that is absent does nothing.
  void AddOverlay(Overlay2D* overlay);
  void RemoveOverlay(Overlay2D* overlay);

  // After frame `frame` (World time.frameCount) or the first drawn frame after it, the final
  // picture (3D and overlay) is written as PNG to path. An empty path cancels.
  void RequestScreenshot(std::string path, int64_t frame);
  bool screenshotDone() const;
  // The final picture of the next drawn frame, RGBA top row first, to `done` (once). An
  // empty image when there are no graphics to draw it with.
  void RequestCapture(std::function<void(const Image&)> done);
  // Frames read back without stalling for a video (see frame_stream.h); null stops. Reads
  // still pending for the previous stream are handed to it first.
  void SetFrameStream(FrameStream* stream);

  bool hasGraphics() const;
  Vec2 screenSize() const;
  const RenderStats& stats() const;
  GraphicsDevice* device() const;

  void AfterUpdate(World& world) override;
  void Render(World& world) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vg
