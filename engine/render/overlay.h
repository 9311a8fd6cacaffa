#pragma once
// Something that draws on top of the 3D view in screen pixels (interface widgets, debug text).
// Register with Renderer::AddOverlay. On every drawn frame the renderer clears its one
// DrawList2D, asks each overlay in the order they were added, then draws the list.
// Frames that are not drawn (headless, no picture wanted) do not call Draw2D, so an overlay
// keeps no game state in it.
#include "engine/core/math.h"
#include "engine/render/draw2d.h"

namespace vg {

class Overlay2D {
 public:
  virtual ~Overlay2D() = default;
  virtual void Draw2D(DrawList2D& out, Vec2 screenSizePixels) = 0;
};

}  // namespace vg
