#pragma once
// Small math shared by mesh building, culling and the renderer.
#include "engine/core/math.h"

namespace vg {

// Cofactor matrix (row-major 3x3) of a transform's linear part, sign-corrected for mirrors:
// the inverse transpose up to a positive factor, which is all normals need.
inline void NormalMatrix(const Mat4& m, float out[9]) {
  const float a = m.m[0], b = m.m[4], c = m.m[8];
  const float d = m.m[1], e = m.m[5], f = m.m[9];
  const float g = m.m[2], h = m.m[6], i = m.m[10];
  const float cof[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g,
                        -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                        b * f - c * e, -(a * f - c * d), a * e - b * d};
  const float det = a * cof[0] + b * cof[1] + c * cof[2];
  const float s = det < 0 ? -1.0f : 1.0f;
  for (int k = 0; k < 9; ++k) out[k] = cof[k] * s;
}

inline float Determinant3(const Mat4& m) {
  return m.m[0] * (m.m[5] * m.m[10] - m.m[9] * m.m[6]) - m.m[4] * (m.m[1] * m.m[10] - m.m[9] * m.m[2]) +
         m.m[8] * (m.m[1] * m.m[6] - m.m[5] * m.m[2]);
}

inline float MaxAxisScale(const Mat4& m) {
  auto len = [&](int c) { return Vec3{m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]}.Length(); };
  return std::max({len(0), len(1), len(2)});
}

}  // namespace vg
