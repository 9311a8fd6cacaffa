#pragma once
// A text widget laid out by the text engine in its rect: colour tags, alignment, wrapping
// and a font chosen by family and language. The layout is cached and redone only when the
// text, style, colour or size changes. Without a font (the engine not ready) it draws nothing.
//
// The graphic's colour is the text colour (style.color is not used); tagged runs keep their
// own colour. Canvas groups and a selectable's tint apply on top. The text follows the
// widget's position and scale; a rotated text widget is drawn unrotated.
#include <string>
#include <string_view>

#include "engine/text/text.h"
#include "engine/ui/graphic.h"

namespace vg::ui {

class Text : public Graphic {
 public:
  TextStyle style;

  Text() { raycastTarget = false; }  // labels never take presses from what they label

  void SetText(std::string_view text);
  const std::string& text() const { return text_; }

  // Size of the laid-out text in canvas units (0 without a font), for the size last drawn.
  float preferredWidth();
  float preferredHeight();
  // The cached layout (box-local pixels), brought up to date first.
  const TextLayoutResult& layout();

  void Emit(const DrawContext& ctx, DrawList2D& out) override;

 private:
  bool EnsureLayout(float boxW, float boxH, float pixelsPerUnit);

  std::string text_;
  uint64_t version_ = 1;
  TextLayoutResult layout_;
  struct Key {
    uint64_t version = 0;
    TextStyle style;
    Color color;
    float boxW = -1, boxH = -1, ppu = 0;
    uint32_t atlasGeneration = 0;
  } laidOut_;
  float boxW_ = 0, boxH_ = 0, ppu_ = 1;  // as last drawn
};

}  // namespace vg::ui
