#include "engine/render/draw2d.h"

namespace vg {

DrawCmd2D& DrawList2D::CmdFor(TextureId tex, bool alphaOnly) {
  Rect clip = CurrentClip();
  if (!cmds.empty()) {
    DrawCmd2D& last = cmds.back();
    if (last.texture == tex && last.alphaOnly == alphaOnly && last.clip == clip) return last;
  }
  DrawCmd2D c;
  c.texture = tex;
  c.firstIndex = static_cast<uint32_t>(indices.size());
  c.clip = clip;
  c.alphaOnly = alphaOnly;
  cmds.push_back(c);
  return cmds.back();
}

void DrawList2D::AddQuadGradient(const Rect& r, const Rect& uv, Color top, Color bottom, TextureId tex, bool alphaOnly) {
  if (ClippedAway()) return;
  DrawCmd2D& cmd = CmdFor(tex, alphaOnly);
  uint32_t base = static_cast<uint32_t>(vertices.size());
  uint32_t ct = PackColor(top), cb = PackColor(bottom);
  vertices.push_back({r.x, r.y, uv.x, uv.y, ct});
  vertices.push_back({r.x + r.w, r.y, uv.x + uv.w, uv.y, ct});
  vertices.push_back({r.x + r.w, r.y + r.h, uv.x + uv.w, uv.y + uv.h, cb});
  vertices.push_back({r.x, r.y + r.h, uv.x, uv.y + uv.h, cb});
  const uint32_t idx[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
  indices.insert(indices.end(), idx, idx + 6);
  cmd.indexCount += 6;
}

void DrawList2D::AddQuad(const Rect& r, const Rect& uv, Color c, TextureId tex, bool alphaOnly) {
  AddQuadGradient(r, uv, c, c, tex, alphaOnly);
}

void DrawList2D::AddQuadCorners(const Vec2 p[4], const Rect& uv, Color c, TextureId tex) {
  if (ClippedAway()) return;
  DrawCmd2D& cmd = CmdFor(tex, false);
  uint32_t base = static_cast<uint32_t>(vertices.size());
  uint32_t col = PackColor(c);
  vertices.push_back({p[0].x, p[0].y, uv.x, uv.y, col});
  vertices.push_back({p[1].x, p[1].y, uv.x + uv.w, uv.y, col});
  vertices.push_back({p[2].x, p[2].y, uv.x + uv.w, uv.y + uv.h, col});
  vertices.push_back({p[3].x, p[3].y, uv.x, uv.y + uv.h, col});
  const uint32_t idx[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
  indices.insert(indices.end(), idx, idx + 6);
  cmd.indexCount += 6;
}

void DrawList2D::AddFan(Vec2 centre, Vec2 centreUv, const Vec2* rim, const Vec2* rimUv, int count, Color c,
                        TextureId tex) {
  if (count < 2 || ClippedAway()) return;
  DrawCmd2D& cmd = CmdFor(tex, false);
  uint32_t base = static_cast<uint32_t>(vertices.size());
  uint32_t col = PackColor(c);
  vertices.push_back({centre.x, centre.y, centreUv.x, centreUv.y, col});
  for (int i = 0; i < count; ++i) vertices.push_back({rim[i].x, rim[i].y, rimUv[i].x, rimUv[i].y, col});
  for (int i = 0; i + 1 < count; ++i) {
    indices.push_back(base);
    indices.push_back(base + 1 + static_cast<uint32_t>(i));
    indices.push_back(base + 2 + static_cast<uint32_t>(i));
    cmd.indexCount += 3;
  }
}

void DrawList2D::PushClip(const Rect& r) {
  clipStack_.push_back(clipStack_.empty() ? r : clipStack_.back().Intersect(r));
}

void DrawList2D::PopClip() {
  if (!clipStack_.empty()) clipStack_.pop_back();
}

}  // namespace vg
