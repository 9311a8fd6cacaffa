#pragma once
// Text layout and rendering: FreeType + HarfBuzz + FriBidi over Debian's Noto fonts.
// Layout produces glyph quads in box-local pixels that reference the glyph atlas texture;
// widgets offset them and copy them into a DrawList2D.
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
  std::string family = "body";  // "title" or "body"
  std::string language = "EN";  // one of EN RU FR DE ES PT SA JP KR CN VN, or a BCP-47 tag
  bool operator==(const FontRef&) const = default;
};

struct TextStyle {
  FontRef font;
  float size = 24;                 // pixel height of the em
  Color color = Color::White();
  bool gradient = false;           // vertical gradient from color to gradientEnd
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
};

struct TextLayoutResult {
  std::vector<GlyphQuad> quads;
  float width = 0;     // widest line
  float height = 0;    // all lines
  int lines = 0;
  bool rightToLeft = false;  // the paragraph direction of the first line
  float usedSize = 0;        // after best fit
  TextureId atlas = kNoTexture;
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
  TextureId atlasTexture() const;

  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;
  ~TextEngine();

 private:
  TextEngine();
  struct Impl;
  Impl* impl_;
};

}  // namespace vg
