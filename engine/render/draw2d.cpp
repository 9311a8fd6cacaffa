/*
 * Turns quads and fans into shared vertex and index arrays plus commands that each cover one run
 * of indices. Each Add method drops shapes under an empty clip, asks CmdFor for a command to
 * extend, appends its geometry and raises that command's indexCount. A run can only grow at the
 * end of the index array, so merging considers the last command alone, which also preserves
 * drawing order.
 */
#include "engine/render/draw2d.h"

namespace vg {

namespace {
// A one-channel coverage texture whose top-right texel is full coverage (the glyph atlas): a
// plain quad (the white texture at uv 1, 0) drawn with it there comes out exactly the same, as
// clamped bilinear filtering at that corner reads that texel alone.
bool FullCoverageAtCorner(TextureId tex) {
  const TextureEntry* e = TextureRegistry::Get().Find(tex);
  // Rows run top to bottom, so index width - 1 is the end of the top row.
  return e && e->image.channels == 1 && e->image.width > 0 && !e->image.pixels.empty() &&
         e->image.pixels[static_cast<size_t>(e->image.width - 1)] == 255;
}
// Zero width and height put all four corners at uv (1, 0), so the whole quad samples one texel.
constexpr Rect kPlainUv{1, 0, 0, 0};
}  // namespace

DrawCmd2D& DrawList2D::CmdFor(TextureId tex, bool alphaOnly) {
  Rect clip = CurrentClip();
  if (!cmds.empty()) {
    DrawCmd2D& last = cmds.back();
    if (last.clip == clip) {
      if (last.texture == tex && last.alphaOnly == alphaOnly) return last;
      // Panels and the text on them in one draw: plain quads join the text's atlas.
      if (last.texture == kWhiteTexture && alphaOnly && tex != kWhiteTexture && FullCoverageAtCorner(tex)) {
        // Changing the texture under shapes already in the command works because white ones are
        // stored with uv (1, 0), the very texel just found to be full.
        last.texture = tex;
        last.alphaOnly = true;
        return last;
      }
      if (tex == kWhiteTexture && last.alphaOnly && last.texture != kWhiteTexture && FullCoverageAtCorner(last.texture))
        return last;
    }
  }
  DrawCmd2D c;
  c.texture = tex;
  c.firstIndex = static_cast<uint32_t>(indices.size());
  c.clip = clip;
  c.alphaOnly = alphaOnly;
  cmds.push_back(c);
  return cmds.back();
}

void DrawList2D::AddQuadGradient(const Rect& r, const Rect& uvIn, Color top, Color bottom, TextureId tex,
                                 bool alphaOnly) {
  if (ClippedAway()) return;
  const Rect uv = tex == kWhiteTexture ? kPlainUv : uvIn;
  // This reference points into cmds, so no other command may be added before indexCount is raised
  // below.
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

void DrawList2D::AddQuadCorners(const Vec2 p[4], const Rect& uvIn, Color c, TextureId tex) {
  if (ClippedAway()) return;
  const Rect uv = tex == kWhiteTexture ? kPlainUv : uvIn;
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
  // The fan is left open: 5 rim points give 4 triangles, so a full circle has to repeat its first
  // rim point at the end.
  if (count < 2 || ClippedAway()) return;
  DrawCmd2D& cmd = CmdFor(tex, false);
  uint32_t base = static_cast<uint32_t>(vertices.size());
  uint32_t col = PackColor(c);
  const bool plain = tex == kWhiteTexture;
  vertices.push_back({centre.x, centre.y, plain ? 1 : centreUv.x, plain ? 0 : centreUv.y, col});
  for (int i = 0; i < count; ++i)
    vertices.push_back({rim[i].x, rim[i].y, plain ? 1 : rimUv[i].x, plain ? 0 : rimUv[i].y, col});
  for (int i = 0; i + 1 < count; ++i) {
    indices.push_back(base);
    indices.push_back(base + 1 + static_cast<uint32_t>(i));
    indices.push_back(base + 2 + static_cast<uint32_t>(i));
    cmd.indexCount += 3;
  }
}

void DrawList2D::PushClip(const Rect& r) {
  // A nested clip can only shrink: x 0..100, then x 50..150, leaves x 50 with w 50. Clips that do
  // not overlap give zero size, which ClippedAway catches.
  clipStack_.push_back(clipStack_.empty() ? r : clipStack_.back().Intersect(r));
}

void DrawList2D::PopClip() {
  // A pop without a matching push is ignored.
  if (!clipStack_.empty()) clipStack_.pop_back();
}

}  // namespace vg
