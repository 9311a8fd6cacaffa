/*
 * Draws a white disc with soft alpha into an image on the first call and keeps the texture id in a
 * function static, so later calls return the same one.
 */
#include "engine/render/builtin_textures.h"

#include <algorithm>
#include <cmath>

namespace vg {

TextureId SoftDiscTexture() {
  static TextureId id = [] {
    const int n = 64;
    Image img(n, n, 4);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
        float r = std::sqrt(dx * dx + dy * dy);
        // Image corners lie beyond radius 1; the clamp keeps their alpha at zero.
        float a = std::clamp(1.0f - r, 0.0f, 1.0f);
        a = a * a * (3 - 2 * a);  // smooth edge, dense centre
        uint8_t* p = img.Row(y) + x * 4;
        p[0] = p[1] = p[2] = 255;
        p[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
      }
    return TextureRegistry::Get().Create(std::move(img), true, false);
  }();
  return id;
}

}  // namespace vg
