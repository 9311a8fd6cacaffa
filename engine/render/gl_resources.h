#pragma once
// GL objects behind meshes and render targets. Internal to the renderer: includes GL.
// Each remembers its device weakly; when the device is gone the names died with it.
#include <epoxy/gl.h>

#include <memory>

#include "engine/platform/graphics_device.h"
#include "engine/render/image.h"

namespace vg {

struct MeshGpu {
  std::weak_ptr<GraphicsDevice> device;
  const GraphicsDevice* owner = nullptr;  // identity, to spot buffers of an earlier device
  GLuint vao = 0, vbo = 0, ibo = 0;
  uint32_t version = 0;
  GLsizei indexCount = 0;
  ~MeshGpu();
};

struct RenderTargetGpu {
  std::weak_ptr<GraphicsDevice> device;
  const GraphicsDevice* owner = nullptr;
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
  bool drawn = false;
  ~RenderTargetGpu();
};

// GL read-backs come bottom row first: turn them into Image order, alpha 255.
void FlipRowsAndMakeOpaque(Image& img);

}  // namespace vg
