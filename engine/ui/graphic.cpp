/*
 * Turns images into textured quads or fans for the 2D draw list and lets animation write colours,
 * fill amount and group alpha. Image::Emit picks the shape: the whole rect, a part of it with
 * matching texture coordinates, or a radial fan. Shapes are worked out in local space with y up
 * and mapped to the screen just before they are added.
 */
#include "engine/ui/graphic.h"

#include <cmath>

namespace vg::ui {

bool Graphic::ApplyAnimated(AnimProperty property, float value) {
  switch (property) {
    case AnimProperty::ColorR: color.r = value; return true;
    case AnimProperty::ColorG: color.g = value; return true;
    case AnimProperty::ColorB: color.b = value; return true;
    case AnimProperty::ColorA: color.a = value; return true;
    default: return false;
  }
}

bool Image::ApplyAnimated(AnimProperty property, float value) {
  if (property == AnimProperty::FillAmount) {
    fillAmount = value;
    return true;
  }
  return Graphic::ApplyAnimated(property, value);
}

bool CanvasGroup::ApplyAnimated(AnimProperty property, float value) {
  if (property != AnimProperty::GroupAlpha) return false;
  alpha = value;
  return true;
}

namespace {

// Texture coordinates of a local point of rect r whose picture covers uv.
Vec2 UvAt(const Rect& r, const Rect& uv, Vec2 p) {
  // A rect without width or height takes the first edge of uv instead of dividing by zero.
  float fx = r.w != 0 ? (p.x - r.x) / r.w : 0;
  float fy = r.h != 0 ? (r.yMax() - p.y) / r.h : 0;  // texture rows run top to bottom
  return {uv.x + fx * uv.w, uv.y + fy * uv.h};
}

void EmitRect(const Affine2& m, const Rect& r, const Rect& uv, Color c, TextureId tex, DrawList2D& out) {
  const Vec2 corners[4] = {m.Apply({r.x, r.yMax()}), m.Apply({r.xMax(), r.yMax()}), m.Apply({r.xMax(), r.y}),
                           m.Apply({r.x, r.y})};
  out.AddQuadCorners(corners, uv, c, tex);
}

float OriginAngle(Image::Origin o) {
  switch (o) {
    case Image::Origin::Right: return 0;
    case Image::Origin::Top: return 0.5f * kPi;
    case Image::Origin::Left: return kPi;
    case Image::Origin::Bottom: return -0.5f * kPi;
  }
  return 0.5f * kPi;
}

// Where a ray from the centre at angle a leaves a rect of half extents (hw, hh).
Vec2 RimPoint(Vec2 centre, float hw, float hh, float a) {
  float dx = std::cos(a), dy = std::sin(a);
  // Distances along the ray to the side and to the top or bottom edge; the nearer one is the exit.
  // A ray parallel to an edge gets a huge distance, so that edge is never chosen. With hw 50, hh
  // 20 and angle 0 the result is 50 right of the centre.
  float tx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f;
  float ty = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f;
  float t = std::min(tx, ty);
  return {centre.x + dx * t, centre.y + dy * t};
}

void EmitRadial(const Affine2& m, const Rect& r, const Rect& uv, Color c, TextureId tex, float amount, float start,
                bool clockwise, DrawList2D& out) {
  const float dir = clockwise ? -1.0f : 1.0f;
  const float sweep = amount * 2 * kPi;
  const Vec2 centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
  const float hw = r.w * 0.5f, hh = r.h * 0.5f;
  // The rim follows the rect: the start, every corner swept past, the end. The fan between
  // two rim points on one edge is exact, so no more points are needed.
  Vec2 rim[8], rimUv[8];
  // Holds at most six points: the start, four corners and the end.
  int n = 0;
  rim[n++] = RimPoint(centre, hw, hh, start);
  const Vec2 corners[4] = {{hw, hh}, {-hw, hh}, {-hw, -hh}, {hw, -hh}};
  float cornerAt[4];
  for (int i = 0; i < 4; ++i) {
    float a = std::atan2(corners[i].y, corners[i].x);
    // Adding two full turns keeps the fmod argument positive. For a square filled clockwise from
    // the top, the top right corner comes at 45 degrees and the top left at 315.
    float along = std::fmod((a - start) * dir + 4 * kPi, 2 * kPi);  // sweep angle to reach it
    cornerAt[i] = along;
  }
  // Corners in sweep order.
  int order[4] = {0, 1, 2, 3};
  for (int i = 1; i < 4; ++i)
    for (int k = i; k > 0 && cornerAt[order[k]] < cornerAt[order[k - 1]]; --k) std::swap(order[k], order[k - 1]);
  for (int i = 0; i < 4; ++i) {
    float along = cornerAt[order[i]];
    // Leaves out a corner that coincides with the start. A quarter of that square sweeps 90
    // degrees and gives three points: top middle, top right corner, right middle.
    if (along > 1e-5f && along < sweep) rim[n++] = {centre.x + corners[order[i]].x, centre.y + corners[order[i]].y};
  }
  rim[n++] = RimPoint(centre, hw, hh, start + dir * sweep);
  // Must run before rim is overwritten with screen positions, since UvAt needs local points.
  for (int i = 0; i < n; ++i) rimUv[i] = UvAt(r, uv, rim[i]);
  Vec2 centreUv = UvAt(r, uv, centre);
  for (int i = 0; i < n; ++i) rim[i] = m.Apply(rim[i]);
  out.AddFan(m.Apply(centre), centreUv, rim, rimUv, n, c, tex);
}

}  // namespace

void Image::Emit(const DrawContext& ctx, DrawList2D& out) {
  Color c = FinalColor(ctx.alpha);
  const Rect& r = ctx.rect;
  if (c.a <= 0 || texture == kNoTexture || r.w <= 0 || r.h <= 0) return;
  if (fill == Fill::None || fillAmount >= 1) {
    EmitRect(ctx.toScreen, r, uv, c, texture, out);
    return;
  }
  float amount = Clamp01(fillAmount);
  if (amount <= 0) return;
  switch (fill) {
    case Fill::Horizontal: {
      Rect part = r;
      part.w = r.w * amount;
      if (fillOrigin == Origin::Right) part.x = r.xMax() - part.w;
      // The texture is cut along with the rect, so the picture is revealed, not squeezed. A
      // quarter filled from the right of a 100 wide rect starts at 75 and shows the last quarter
      // of uv.
      Vec2 a = UvAt(r, uv, {part.x, part.yMax()}), b = UvAt(r, uv, {part.xMax(), part.y});
      EmitRect(ctx.toScreen, part, {a.x, a.y, b.x - a.x, b.y - a.y}, c, texture, out);
      break;
    }
    case Fill::Vertical: {
      Rect part = r;
      part.h = r.h * amount;
      // Any origin other than Top fills upwards from the bottom edge.
      if (fillOrigin == Origin::Top) part.y = r.yMax() - part.h;
      Vec2 a = UvAt(r, uv, {part.x, part.yMax()}), b = UvAt(r, uv, {part.xMax(), part.y});
      EmitRect(ctx.toScreen, part, {a.x, a.y, b.x - a.x, b.y - a.y}, c, texture, out);
      break;
    }
    case Fill::Radial360:
      EmitRadial(ctx.toScreen, r, uv, c, texture, amount, OriginAngle(fillOrigin), fillClockwise, out);
      break;
    case Fill::None: break;
  }
}

}  // namespace vg::ui
