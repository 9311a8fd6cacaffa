/*
 * Lays text out in screen pixels through the shared TextEngine, caches the result and turns its
 * glyph quads into draw-list quads. Emit records the box and scale it drew with, and layout() and
 * the preferred sizes reuse them, so before the first Emit they measure against a box of zero
 * size. EnsureLayout compares a key of the layout inputs and calls the engine only when one
 * differs.
 */
#include "engine/ui/text.h"

#include <cmath>

namespace vg::ui {

namespace {
// The style's colour is left out because the widget's colour replaces it and has its own place in
// the key. A style field missing here can change without causing a new layout.
bool SameStyle(const TextStyle& a, const TextStyle& b) {
  return a.font == b.font && a.size == b.size && a.gradient == b.gradient && a.gradientEnd == b.gradientEnd &&
         a.halign == b.halign && a.valign == b.valign && a.wrap == b.wrap && a.richText == b.richText &&
         a.lineSpacing == b.lineSpacing && a.bestFit == b.bestFit;
}
}  // namespace

void Text::SetText(std::string_view text) {
  if (text == text_) return;
  text_.assign(text.data(), text.size());
  ++version_;
}

bool Text::EnsureLayout(float boxW, float boxH, float ppu) {
  TextEngine& engine = TextEngine::Get();
  if (!engine.ready()) {
    layout_.quads.clear();
    layout_.width = layout_.height = 0;
    // version_ starts at 1 and only grows, so 0 never matches and the text is laid out once the
    // engine is ready.
    laidOut_.version = 0;
    return false;
  }
  Key& k = laidOut_;
  // A grown or restarted atlas moves glyphs: lay out again (the engine answers from its cache).
  const uint32_t generation = engine.atlasGeneration();
  if (k.version == version_ && k.boxW == boxW && k.boxH == boxH && k.ppu == ppu && k.color == color &&
      k.atlasGeneration == generation && SameStyle(k.style, style))
    return true;
  k.version = version_;
  k.atlasGeneration = generation;
  k.boxW = boxW;
  k.boxH = boxH;
  k.ppu = ppu;
  k.color = color;
  k.style = style;
  // Laid out in screen pixels so glyphs are rasterised at the size they are shown.
  TextStyle px = style;
  px.color = color;
  px.size = style.size * ppu;
  engine.Layout(px, text_, boxW * ppu, boxH * ppu, layout_);
  return true;
}

const TextLayoutResult& Text::layout() {
  EnsureLayout(boxW_, boxH_, ppu_);
  return layout_;
}

float Text::preferredWidth() {
  const TextLayoutResult& l = layout();
  // The layout is in pixels: 120 pixels at 2 pixels per unit are 60 canvas units.
  return ppu_ > 0 ? l.width / ppu_ : 0;
}

float Text::preferredHeight() {
  const TextLayoutResult& l = layout();
  return ppu_ > 0 ? l.height / ppu_ : 0;
}

void Text::Emit(const DrawContext& ctx, DrawList2D& out) {
  boxW_ = ctx.rect.w;
  boxH_ = ctx.rect.h;
  ppu_ = ctx.pixelsPerUnit > 0 ? ctx.pixelsPerUnit : 1;
  if (text_.empty() || !EnsureLayout(boxW_, boxH_, ppu_) || layout_.quads.empty()) return;
  const Color t = tint();
  const float alpha = ctx.alpha;
  if (alpha * t.a <= 0) return;
  const float inv = 1.0f / ppu_;
  const Rect& r = ctx.rect;
  const TextureId atlas = layout_.atlas != kNoTexture ? layout_.atlas : TextEngine::Get().atlasTexture();
  for (const GlyphQuad& q : layout_.quads) {
    // Layout y runs down from the top of the box while canvas y runs up, hence the subtraction
    // from yMax. At scale 2, a glyph top 10 pixels down in a box ending at 40 lands at 35.
    Vec2 a = ctx.toScreen.Apply({r.x + q.rect.x * inv, r.yMax() - q.rect.y * inv});
    Vec2 b = ctx.toScreen.Apply({r.x + q.rect.xMax() * inv, r.yMax() - q.rect.yMax() * inv});
    // Taking the minimum and the absolute difference keeps the size positive when the transform
    // flips an axis.
    Rect quad{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    // Tint and alpha are applied here and are not in the key, so a fade reuses the cached layout.
    Color top{q.color.r * t.r, q.color.g * t.g, q.color.b * t.b, q.color.a * t.a * alpha};
    Color bottom{q.colorBottom.r * t.r, q.colorBottom.g * t.g, q.colorBottom.b * t.b, q.colorBottom.a * t.a * alpha};
    out.AddQuadGradient(quad, q.uv, top, bottom, atlas, true);
  }
}

}  // namespace vg::ui
