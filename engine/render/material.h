#pragma once
// Surface look of a mesh. Shared by pointer: changing a material changes every mesh using it
// (fence lights switching colour, a backdrop fading out).
#include <memory>

#include "engine/core/math.h"
#include "engine/render/textures.h"

namespace vg {

enum class BlendMode {
  Opaque,       // alpha ignored, depth written
  Transparent,  // alpha blended, drawn after opaque meshes from far to near
  Additive,     // glows: colour added, fades to black in fog
};

struct Material {
  Color color = Color::White();      // multiplies the texture and the mesh's vertex colours
  TextureId texture = kWhiteTexture;  // from the TextureRegistry
  Color emission = Color::Black();   // rgb added after lighting (self-lit signs, lights)
  BlendMode blend = BlendMode::Opaque;
  bool lit = true;          // directional light + ambient; false: colour as is
  bool fog = true;          // distance fog applies
  bool bend = true;         // the world-bending stage applies
  bool doubleSided = false; // draw back faces too
  Vec2 textureScale{1, 1};  // uv * scale + offset (scrolling, tiling)
  Vec2 textureOffset{0, 0};
  int sortOrder = 0;        // transparent materials: lower draws first, then far to near

  static std::shared_ptr<Material> Create(Color color = Color::White(), TextureId texture = kWhiteTexture) {
    auto m = std::make_shared<Material>();
    m->color = color;
    m->texture = texture;
    return m;
  }
};

}  // namespace vg
