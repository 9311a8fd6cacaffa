#include "game/social/share_card.h"

#include <algorithm>
#include <filesystem>

#include "engine/device/device.h"
#include "engine/text/text.h"
#include "game/ui/all_languages.h"

namespace velgrim {

namespace {

// Hebrew, Arabic and the scripts next to them in UTF-8 (U+0590 to U+08FF).
bool HasRightToLeftLetters(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0xD6 && c <= 0xE0) return true;
  return false;
}

// A text of the table that a right-to-left language leaves in English (the share caption) is
// laid out left to right: the language's paragraph direction would move its question mark.
vg::FontRef FontFor(const std::string& text, vg::FontRef languageFont) {
  if (languageFont.language == "SA" && !HasRightToLeftLetters(text)) languageFont.language = "EN";
  return languageFont;
}

void Write(vg::Image& card, const std::string& text, vg::FontRef font, float size, vg::Color color, float top,
           float height, bool wrap) {
  vg::TextStyle style;
  style.font = std::move(font);
  style.size = size;
  style.color = color;
  style.halign = vg::HAlign::Center;
  style.valign = vg::VAlign::Middle;
  style.wrap = wrap;
  style.bestFit = true;
  const float side = 36;
  vg::TextLayoutResult layout;
  vg::TextEngine::Get().Layout(style, text, static_cast<float>(card.width) - 2 * side, height, layout);
  vg::TextEngine::Rasterize(layout, {side, top}, 1.0f, card);
}

}  // namespace

vg::Image RenderShareCard(const std::string& gameName, int bestScore, const std::string& caption,
                          const std::string& link, int language) {
  vg::Image card(kShareCardWidth, kShareCardHeight, 4);
  // A dusk sky from deep blue to warm orange, a gold band along the top and a dark foot.
  for (int y = 0; y < card.height; ++y) {
    const float t = static_cast<float>(y) / static_cast<float>(card.height - 1);
    const float r = 0.10f + 0.75f * t * t, g = 0.12f + 0.30f * t, b = 0.32f - 0.12f * t;
    uint8_t* row = card.Row(y);
    for (int x = 0; x < card.width; ++x) {
      const bool band = y < 8;
      const bool foot = y >= card.height - 44;
      row[x * 4 + 0] = static_cast<uint8_t>(255 * (band ? 1.0f : foot ? 0.05f : r));
      row[x * 4 + 1] = static_cast<uint8_t>(255 * (band ? 0.78f : foot ? 0.07f : g));
      row[x * 4 + 2] = static_cast<uint8_t>(255 * (band ? 0.15f : foot ? 0.13f : std::max(0.0f, b)));
      row[x * 4 + 3] = 255;
    }
  }
  const vg::FontRef title = AllLanguages::FontTitle(language);
  const vg::FontRef body = AllLanguages::FontBody(language);
  Write(card, gameName, FontFor(gameName, title), 30, {1.0f, 0.82f, 0.25f, 1}, 18, 44, false);
  Write(card, std::to_string(bestScore), FontFor({}, title), 96, vg::Color::White(), 66, 112, false);
  Write(card, caption, FontFor(caption, body), 24, vg::Color::White(), 182, 82, true);
  Write(card, link, FontFor(link, body), 17, {0.72f, 0.77f, 0.88f, 1}, static_cast<float>(card.height - 42), 40, false);
  return card;
}

std::string NewShareCardPath() {
  const std::string folder = vg::Device::UserFolder("PICTURES", "Pictures");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return vg::Device::StampedPath(folder, "velgrim-share-", ".png");
}

}  // namespace velgrim
