#pragma once
// An offscreen picture a camera draws into (Camera::target), read back as an Image
// (the online race sends a 60 x 80 picture of one).
#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/render/image.h"

namespace vg {

struct RenderTargetGpu;  // GL framebuffer, made by the renderer

class RenderTarget {
 public:
  RenderTarget(int width, int height);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // The picture last drawn into it: RGBA, rows top to bottom, opaque. Reuses out's buffer.
  // Returns false when nothing has been drawn yet (no graphics, or the camera has not run):
  // out is then filled with the drawing camera's clear colour. A read also tells an
  // on-demand headless platform that pictures are wanted, so the next frame draws.
  bool Read(Image& out);
  bool drawn() const;
  bool wanted() const { return wanted_; }

  // Internal, for the renderer.
  RenderTargetGpu* gpu() const { return gpu_.get(); }
  void SetGpu(std::unique_ptr<RenderTargetGpu> gpu);
  void SetFallbackColor(Color c) { fallback_ = c; }

 private:
  int width_, height_;
  bool wanted_ = false;
  Color fallback_ = Color::Black();
  std::unique_ptr<RenderTargetGpu> gpu_;
};

}  // namespace vg
