#pragma once
// Anything that draws 2D on top of the 3D view (interface canvases, debug overlays).
// The renderer calls Draw2D once per frame with its own reused draw list.
#include "engine/core/math.h"
#include "engine/render/draw2d.h"

namespace vg {

class Overlay2D { public: virtual ~Overlay2D() = default; virtual void Draw2D(DrawList2D& out, Vec2 screenSizePixels) = 0; };

}  // namespace vg
