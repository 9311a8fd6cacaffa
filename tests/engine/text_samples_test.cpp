// Renders the game's sample phrases in all 11 languages from the atlas into a picture
// (build/<preset>/text-samples.png) that a person checks by eye: Arabic joined and right to left,
// CJK in its regional forms, Vietnamese accents stacked. The checks below guard what a machine can see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/image.h"
#include "engine/text/text.h"

using namespace vg;

namespace {

struct Sample {
  const char* code;
  const char* title;  // "PLAY" in the title face
  const char* body;   // "Tap to play", "Loading" and the language's own name in the body face
};

const Sample kSamples[] = {
    {"EN", "PLAY", "Tap to play · Loading · English"},
    {"RU", "ИГРАТЬ", "Побежали! · Загрузка · Русский"},
    {"FR", "JOUER", "Appuyez pour jouer · Chargement · Français"},
    {"DE", "SPIELEN", "Tippen sie spielen · Wird geladen · Deutsche"},
    {"ES", "JUGAR", "Toque para jugar · Cargando · Español"},
    {"PT", "JOGAR", "Toque para jogar · Carregando · Português"},
    {"SA", "العب", "انقر للعب · جار التحميل · النتيجة 12345 · عربى"},
    {"JP", "プレイ", "タップして 再生する · 読み込み中 · 日本語"},
    {"KR", "플레이", "재생하려면 탭하세요 · 로딩 중 · 한국어"},
    {"CN", "开始", "点击播放 · 加载中 · 中文"},
    {"VN", "CHƠI", "Táp để chơi · Đang tải · Tiếng Việt · Người chơi"},
};

void Fill(Image& img, Color c) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint8_t* p = img.Row(y) + x * 4;
      p[0] = static_cast<uint8_t>(c.r * 255);
      p[1] = static_cast<uint8_t>(c.g * 255);
      p[2] = static_cast<uint8_t>(c.b * 255);
      p[3] = 255;
    }
}

// Pixels in a band that differ from the background.
int Ink(const Image& img, int y0, int y1, int x0, int x1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x)
      if (img.Row(y)[x * 4 + 1] > 120) ++n;
  return n;
}

}  // namespace

TEST(TextSamples, AllLanguagesRenderIntoAPicture) {
  std::string error;
  ASSERT_TRUE(TextEngine::Get().Init(&error)) << error;
  const int width = 960, rowH = 64, titleW = 200;
  const int extraRows = 3;
  Image img(width, rowH * (static_cast<int>(std::size(kSamples)) + extraRows) + 8, 4);
  Fill(img, {0.09f, 0.10f, 0.13f});

  TextLayoutResult layout;
  int y = 8;
  for (const Sample& s : kSamples) {
    TextStyle title;
    title.font = {"title", s.code};
    title.size = 34;
    title.gradient = true;
    title.color = {1.0f, 0.93f, 0.45f};
    title.gradientEnd = {1.0f, 0.55f, 0.1f};
    title.valign = VAlign::Middle;
    title.halign = HAlign::Center;
    TextEngine::Get().Layout(title, s.title, titleW, rowH - 8, layout);
    EXPECT_EQ(layout.missingGlyphs, 0) << s.code;
    TextEngine::Rasterize(layout, {8, static_cast<float>(y)}, 1.0f, img);

    TextStyle body;
    body.font = {"body", s.code};
    body.size = 26;
    body.valign = VAlign::Middle;
    body.bestFit = true;
    body.wrap = false;
    TextEngine::Get().Layout(body, s.body, width - titleW - 24, rowH - 8, layout);
    EXPECT_EQ(layout.missingGlyphs, 0) << s.code;
    TextEngine::Rasterize(layout, {static_cast<float>(titleW + 16), static_cast<float>(y)}, 1.0f, img);
    EXPECT_GT(Ink(img, y, y + rowH, titleW + 16, width), 200) << s.code << " drew nothing";
    y += rowH;
  }

  // Colour tags, a wrapped right-to-left paragraph and a centred two-line note.
  TextStyle tags;
  tags.size = 24;
  tags.valign = VAlign::Middle;
  TextEngine::Get().Layout(tags,
                           "Get free <color=green>HOVERBOARD</color>, <color=orange>KEYS</color>, "
                           "<color=lime>Let's GO!</color> <color=#4FC3F7>#4FC3F7</color> <color=pink>literal</color>",
                           width - 16, rowH, layout);
  TextEngine::Rasterize(layout, {8, static_cast<float>(y)}, 1.0f, img);
  y += rowH;

  TextStyle arabic;
  arabic.font = {"body", "SA"};
  arabic.size = 22;
  arabic.lineSpacing = 0.8f;
  TextEngine::Get().Layout(arabic, "انقر للعب واجمع 300 قطعة نقدية مع أصدقائك في المدينة", 420, rowH * 2, layout);
  EXPECT_GE(layout.lines, 2);
  TextEngine::Rasterize(layout, {8, static_cast<float>(y)}, 1.0f, img);

  TextStyle note;
  note.font = {"body", "JP"};
  note.size = 22;
  note.halign = HAlign::Center;
  TextEngine::Get().Layout(note, "ダブルタップで\n<color=lime>ホバーボード</color>を使う", 480, rowH * 2, layout);
  TextEngine::Rasterize(layout, {464, static_cast<float>(y)}, 1.0f, img);

  const std::string path = std::string(VELGRIM_BINARY_DIR) + "/text-samples.png";
  ASSERT_TRUE(SavePng(path, img)) << path;
}
