#pragma once
// A GL context the renderer draws with: an SDL window, or an offscreen surface when headless.
// Everything that owns GL objects keeps a reference (or a weak one) to its device, so the
// order in which the platform, the world and shared meshes go away does not matter.
#include <cstdint>
#include <memory>
#include <string>

namespace vg {

struct DeviceOptions {
  bool headless = false;
  int width = 480;   // window size, or the offscreen framebuffer's size headless
  int height = 800;
  std::string title = "Velgrim";
  bool resizable = true;
  bool vsync = true;
  bool desktopGl = false;  // desktop GL 3.3 core instead of OpenGL ES 3.0 (the fallback path)
};

class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;
  // Opens a window with OpenGL ES 3.0 (desktop GL 3.3 core as fallback), or headless an EGL
  // surfaceless context drawing into a framebuffer object (SDL's offscreen driver as fallback).
  static std::shared_ptr<GraphicsDevice> Create(const DeviceOptions& opts, std::string* error);

  virtual void MakeCurrent() = 0;
  // Pixel size of what the frame is drawn into (follows window resizes).
  virtual int width() const = 0;
  virtual int height() const = 0;
  // GL name of the framebuffer the frame is drawn into.
  virtual uint32_t frameBuffer() const = 0;
  // The same picture without a depth buffer, for the 2D overlay (llvmpipe draws simple 2D
  // faster into it); the frame buffer itself where there is no such thing.
  virtual uint32_t overlayFrameBuffer() const { return frameBuffer(); }
  virtual void Present() = 0;
  // Waits until every GL command issued so far has completed (benchmarks, read-backs).
  void Finish();
  virtual bool hasWindow() const = 0;
  // The native window (SDL_Window*) or null headless.
  virtual void* nativeWindow() const = 0;
  bool gles() const { return gles_; }
  const std::string& description() const { return description_; }

 protected:
  bool gles_ = true;
  std::string description_;
};

}  // namespace vg
