/*
 * Copies an offscreen picture from its GL framebuffer into an Image and frees the GL objects
 * behind it. The renderer hands over a RenderTargetGpu through SetGpu and raises its drawn flag
 * after a camera pass. Read then fetches the pixels, or fills the image with the fallback colour
 * while there is no live device or no drawn picture.
 */
#include "engine/render/render_target.h"

#include <algorithm>

#include "engine/render/gl_resources.h"

namespace vg {

RenderTargetGpu::~RenderTargetGpu() {
  // A target may outlive the device. With no context left to make current, the deletes are
  // skipped.
  if (auto d = device.lock()) {
    d->MakeCurrent();
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (color) glDeleteTextures(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
  }
}

RenderTarget::RenderTarget(int width, int height) : width_(std::max(1, width)), height_(std::max(1, height)) {}
RenderTarget::~RenderTarget() = default;

void RenderTarget::SetGpu(std::unique_ptr<RenderTargetGpu> gpu) { gpu_ = std::move(gpu); }

bool RenderTarget::drawn() const {
  return gpu_ && gpu_->drawn && !gpu_->device.expired();
}

// GL rows run bottom to top; Image rows top to bottom. The picture is opaque.
void FlipRowsAndMakeOpaque(Image& img) {
  const size_t rowBytes = static_cast<size_t>(img.width) * 4;
  // Swaps mirrored rows up to the middle; with 5 rows, rows 0 and 1 trade places with 4 and 3, and
  // row 2 stays.
  for (int y = 0; y < img.height / 2; ++y)
    std::swap_ranges(img.Row(y), img.Row(y) + rowBytes, img.Row(img.height - 1 - y));
  for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
}

bool RenderTarget::Read(Image& out) {
  // Set before the early return, because Render may skip a headless target until it is wanted.
  wanted_ = true;
  const size_t bytes = static_cast<size_t>(width_) * height_ * 4;
  if (out.width != width_ || out.height != height_ || out.channels != 4 || out.pixels.size() != bytes) {
    out.width = width_;
    out.height = height_;
    out.channels = 4;
    out.pixels.resize(bytes);
  }
  auto dev = gpu_ ? gpu_->device.lock() : nullptr;
  if (!dev || !gpu_->drawn) {
    auto b = [](float v) { return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f); };
    const uint8_t px[4] = {b(fallback_.r), b(fallback_.g), b(fallback_.b), 255};
    for (size_t i = 0; i < bytes; i += 4) std::copy(px, px + 4, out.pixels.begin() + static_cast<std::ptrdiff_t>(i));
    return false;
  }
  dev->MakeCurrent();
  GLint prev = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu_->fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prev));
  FlipRowsAndMakeOpaque(out);
  return true;
}

}  // namespace vg
