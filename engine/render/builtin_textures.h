#pragma once
// Textures the renderer's own effects use, made once in the TextureRegistry.
#include "engine/render/textures.h"

namespace vg {

// 64 x 64 RGBA white disc with a smooth alpha fall-off: particles and blob shadows.
TextureId SoftDiscTexture();

}  // namespace vg
