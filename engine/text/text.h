#pragma once
// Text layout and rendering: FreeType + HarfBuzz + FriBidi over Debian's Noto fonts.
// Layout produces glyph quads in box-local pixels that reference the glyph atlas texture;
// widgets offset them and copy them into a DrawList2D.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/draw2d.h"

namespace vg {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// A font is named by family role and language, so each language gets a suitable face:
// "title" (bold faces, for titles, buttons and labels) and "body" (regular, notes).
struct FontRef {
  std::string family = "body";  // "title" (bold faces) or "body"; anything else is taken as "body"
  std::string language = "EN";  // one of EN RU FR DE ES PT SA JP KR CN VN, or a BCP-47 tag
  bool operator==(const FontRef&) const = default;
};

struct TextStyle {
  FontRef font;
  float size = 24;                 // pixel height of the em; rounded to whole pixels, 1..256
  Color color = Color::White();
  bool gradient = false;           // vertical gradient from color to gradientEnd over each line; tagged words stay solid
  Color gradientEnd = Color::White();
  HAlign halign = HAlign::Left;    // Left means "start": right-to-left paragraphs mirror it
  VAlign valign = VAlign::Top;
  bool wrap = true;                // wrap at the box width
  bool richText = true;            // <color=green|orange|lime|#RRGGBB>...</color>
  float lineSpacing = 1.0f;        // multiple of the font's line height
  bool bestFit = false;            // shrink (down to half size) until the text fits the box
};

struct GlyphQuad {
  Rect rect;   // box-local pixels (origin top-left of the box)
  Rect uv;     // in the atlas
  Color color;
  Color colorBottom = Color::White();  // bottom edge; equals color unless the style has a gradient
  uint32_t glyph = 0;  // glyph id in its face; 0 is the missing-glyph box
  int source = -1;     // byte offset in the laid-out string of the character this glyph shows
};

struct TextLayoutResult {
  std::vector<GlyphQuad> quads;
  float width = 0;     // widest line
  float height = 0;    // all lines
  int lines = 0;
  bool rightToLeft = false;  // the paragraph direction of the first line
  float usedSize = 0;        // after best fit
  TextureId atlas = kNoTexture;
  int missingGlyphs = 0;     // visible characters no face of the chain has (drawn as boxes)
  uint32_t atlasGeneration = 0;  // the atlas generation the uvs belong to
};

// The named colours of the colour tags.
Color TagColor(std::string_view name, bool* ok = nullptr);
// Removes colour tags, leaving the plain text (for measuring and tests).
std::string StripColorTags(std::string_view text);

class TextEngine {
 public:
  static TextEngine& Get();
  // Finds the font files; false with a clear message when they are missing.
  bool Init(std::string* error = nullptr);
  bool ready() const;
  // Lays out text in a box of boxW x boxH pixels (boxW <= 0: no wrapping limit).
  void Layout(const TextStyle& style, std::string_view utf8, float boxW, float boxH, TextLayoutResult& out);
  // Copies a layout into a draw list at an offset, with an overall alpha.
  static void Emit(const TextLayoutResult& layout, Vec2 offset, float alpha, DrawList2D& out);
  // Blends a layout's coverage into an RGBA image on the CPU (baked labels, sample sheets).
  static void Rasterize(const TextLayoutResult& layout, Vec2 offset, float alpha, Image& target);
  TextureId atlasTexture() const;
  // The faces tried for a font, best first, as "Family[ Bold] (file#index)" (diagnostics).
  std::vector<std::string> FontChain(const FontRef& font) const;
  // Bumped when the atlas grows or starts over: uvs of layouts made earlier are stale, so a widget
  // that keeps a layout across frames lays it out again (a cache hit) when this changes.
  uint32_t atlasGeneration() const;

  struct Stats {
    size_t layouts = 0;      // Layout calls
    size_t cacheHits = 0;    // answered from the layout cache
    size_t glyphsRendered = 0;
    int atlasWidth = 0, atlasHeight = 0;
    uint32_t atlasGeneration = 0;
  };
  Stats stats() const;
  // Drops cached layouts and glyphs (tests, or after a burst of one-off texts).
  void ClearCaches();

  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;
  ~TextEngine();

 private:
  TextEngine();
  struct Impl;
  Impl* impl_;
};

}  // namespace vg
