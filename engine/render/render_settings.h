#pragma once
// The look shared by every camera: world bending, distance fog, ambient light and sky.
// One global set (RenderSettings::Get()), written by game code at any time and read when a
// frame is drawn.
#include "engine/core/math.h"
#include "engine/render/textures.h"

namespace vg {

// The world-bending vertex stage. For a point at view depth d (distance in front of the
// camera along its view direction), in camera space after the view transform:
//
//   x += horizontal * max(0, d - horizontalBias)^2 / 1000
//   y -= vertical   * max(0, d - verticalBias)^2   / 1000
//
// so nothing nearer than the bias moves, and beyond it the road curves away quadratically:
// positive horizontal bends it to the right, positive vertical bends it down (over the
// horizon, like a small planet). With bend 1 a point 100 beyond the bias moves by 10 units.
// Lighting and fog use the unbent position.
struct BendParams {
  float horizontal = 0;
  float vertical = 0;
  float horizontalBias = 0;
  float verticalBias = 0;
  bool operator==(const BendParams&) const = default;
};
constexpr float kBendScale = 0.001f;

// Camera-space offset (x, y) that bending adds at view depth d.
inline Vec2 BendOffset(const BendParams& b, float depth) {
  float dx = std::max(0.0f, depth - b.horizontalBias);
  float dy = std::max(0.0f, depth - b.verticalBias);
  return {b.horizontal * dx * dx * kBendScale, -b.vertical * dy * dy * kBendScale};
}

// Linear distance fog: untouched nearer than start, fully fog colour beyond end
// (distance from the camera). Additive materials fade to black instead.
struct FogSettings {
  bool enabled = false;
  Color color{0.78f, 0.86f, 0.95f, 1};
  float start = 70;
  float end = 130;
};

// Background of cameras that clear to the sky: a vertical gradient from the horizon up to
// the zenith and down to the nadir, optionally with a panorama texture (equirectangular,
// its alpha blended over the gradient) turned by `rotation` degrees about the vertical.
struct SkySettings {
  Color top{0.35f, 0.55f, 0.9f, 1};
  Color horizon{0.8f, 0.88f, 0.97f, 1};
  Color bottom{0.55f, 0.6f, 0.65f, 1};
  float exponent = 1;  // > 1 widens the horizon band, < 1 narrows it
  TextureId texture = kNoTexture;
  float rotation = 0;
};

struct RenderSettings {
  BendParams bend;
  FogSettings fog;
  Color ambient{0.42f, 0.44f, 0.5f, 1};
  SkySettings sky;

  static RenderSettings& Get() {
    static RenderSettings s;
    return s;
  }
};

}  // namespace vg
