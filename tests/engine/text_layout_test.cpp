#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/render/image.h"
#include "engine/text/text.h"

using namespace vg;

namespace {

class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(TextEngine::Get().Init(&error)) << error;
  }
  static TextLayoutResult Lay(const TextStyle& style, std::string_view text, float w = 0, float h = 0) {
    TextLayoutResult r;
    TextEngine::Get().Layout(style, text, w, h, r);
    return r;
  }
  static TextStyle Style(const char* lang = "EN", float size = 24, const char* family = "body") {
    TextStyle s;
    s.font = {family, lang};
    s.size = size;
    return s;
  }
};

float MinX(const TextLayoutResult& r) {
  float v = 1e9f;
  for (const GlyphQuad& q : r.quads) v = std::min(v, q.rect.x);
  return v;
}
float MinY(const TextLayoutResult& r) {
  float v = 1e9f;
  for (const GlyphQuad& q : r.quads) v = std::min(v, q.rect.y);
  return v;
}
const GlyphQuad* QuadAt(const TextLayoutResult& r, size_t byte) {
  for (const GlyphQuad& q : r.quads)
    if (q.source == static_cast<int>(byte)) return &q;
  return nullptr;
}
std::vector<int> Sources(const TextLayoutResult& r) {
  std::vector<int> s;
  for (const GlyphQuad& q : r.quads) s.push_back(q.source);
  std::sort(s.begin(), s.end());
  return s;
}
bool Near(Color a, Color b, float eps = 0.01f) {
  return std::fabs(a.r - b.r) < eps && std::fabs(a.g - b.g) < eps && std::fabs(a.b - b.b) < eps &&
         std::fabs(a.a - b.a) < eps;
}

}  // namespace

TEST_F(TextTest, WrapKeepsEveryGlyphInsideTheBoxAndLosesNone) {
  struct Case {
    const char* lang;
    const char* text;
    float boxW;
    bool cutsWord;  // only a word wider than the box may be cut
  };
  const Case cases[] = {
      {"EN", "While running, you will see different items on your way. Pick them up, if you collect the "
             "neccessary number, you will be rewarded.", 180, false},
      {"EN", "Supercalifragilisticexpialidocious", 120, true},
      {"CN", "点击播放点击播放点击播放点击播放", 100, false},  // no spaces: breaks between characters
      {"JP", "タップして再生するタップして再生する", 120, false},
      {"KR", "재생하려면 탭하세요 재생하려면 탭하세요", 110, false},
      {"SA", "انقر للعب واجمع 300 قطعة نقدية مع أصدقائك في المدينة", 150, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextStyle st = Style(c.lang);
    TextLayoutResult wrapped = Lay(st, c.text, c.boxW);
    TextLayoutResult single = Lay(st, c.text);
    EXPECT_GE(wrapped.lines, 2);
    EXPECT_EQ(single.lines, 1);
    EXPECT_LE(wrapped.width, c.boxW + 0.5f);
    for (const GlyphQuad& q : wrapped.quads) {
      EXPECT_GE(q.rect.x, -1.5f);
      EXPECT_LE(q.rect.xMax(), c.boxW + 1.5f);
    }
    EXPECT_EQ(Sources(wrapped), Sources(single));  // every character is still drawn
    EXPECT_EQ(wrapped.missingGlyphs, 0);
    // Best fit shrinks text only when a word had to be cut (the box is tall enough otherwise).
    st.bestFit = true;
    EXPECT_EQ(Lay(st, c.text, c.boxW, 1000).usedSize < st.size, c.cutsWord);
  }

  // Lines break only between words: all letters of a word share a line.
  const std::string sentence = cases[0].text;
  TextLayoutResult r = Lay(Style(), sentence, cases[0].boxW);
  const float lineStep = r.height / r.lines;
  auto lineOf = [&](const GlyphQuad& q) { return static_cast<int>((q.rect.y + q.rect.h * 0.5f) / lineStep); };
  std::map<int, int> lineOfWord;
  int word = 0;
  for (size_t i = 0; i < sentence.size(); ++i) {
    if (sentence[i] == ' ') { ++word; continue; }
    const GlyphQuad* q = QuadAt(r, i);
    if (!q) continue;
    auto [it, fresh] = lineOfWord.emplace(word, lineOf(*q));
    EXPECT_EQ(it->second, lineOf(*q)) << "word " << word << " split at byte " << i;
  }
  EXPECT_EQ(lineOfWord.rbegin()->second, r.lines - 1);
}

TEST_F(TextTest, LineBreaksAndSpacing) {
  TextStyle st = Style();
  const std::string text = "A\nB\n\nC";
  TextLayoutResult one = Lay(st, text);
  st.lineSpacing = 2.0f;
  TextLayoutResult two = Lay(st, text);
  EXPECT_EQ(one.lines, 4);
  const size_t a = 0, c = text.find('C');
  ASSERT_TRUE(QuadAt(one, c) && QuadAt(two, c));
  const float stepOne = QuadAt(one, c)->rect.y - QuadAt(one, a)->rect.y;
  const float stepTwo = QuadAt(two, c)->rect.y - QuadAt(two, a)->rect.y;
  EXPECT_GT(stepOne, 2.5f * st.size);  // three lines down, the empty one included
  EXPECT_NEAR(stepTwo, 2 * stepOne, 1.5f);
}

TEST_F(TextTest, AlignmentOffsets) {
  const float boxW = 400, boxH = 300;
  struct Case {
    const char* lang;
    const char* text;
    HAlign h;
    VAlign v;
    float fx, fy;  // expected share of the free space left of and above the text
  };
  const Case cases[] = {
      {"EN", "Play", HAlign::Left, VAlign::Top, 0, 0},
      {"EN", "Play", HAlign::Center, VAlign::Middle, 0.5f, 0.5f},
      {"EN", "Play", HAlign::Right, VAlign::Bottom, 1, 1},
      // Right to left: "Left" means the start, which is the right edge.
      {"SA", "انقر للعب", HAlign::Left, VAlign::Top, 1, 0},
      {"SA", "انقر للعب", HAlign::Right, VAlign::Top, 0, 0},
      {"SA", "انقر للعب", HAlign::Center, VAlign::Bottom, 0.5f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(static_cast<int>(c.h)) + "/" +
                 std::to_string(static_cast<int>(c.v)));
    TextStyle st = Style(c.lang, 30);
    TextLayoutResult natural = Lay(st, c.text);  // no box: starts at the origin
    st.halign = c.h;
    st.valign = c.v;
    TextLayoutResult boxed = Lay(st, c.text, boxW, boxH);
    EXPECT_NEAR(MinX(boxed) - MinX(natural), c.fx * (boxW - natural.width), 1.0f);
    EXPECT_NEAR(MinY(boxed) - MinY(natural), c.fy * (boxH - natural.height), 1.0f);
  }

  // Each line of a centred block is centred on its own.
  TextStyle st = Style("EN", 24);
  st.halign = HAlign::Center;
  TextLayoutResult two = Lay(st, "Double tap to\nuse HOVERBOARD", boxW);
  TextLayoutResult first = Lay(Style("EN", 24), "Double tap to");
  EXPECT_NEAR(QuadAt(two, 0)->rect.x - QuadAt(first, 0)->rect.x, (boxW - first.width) / 2, 1.0f);
}

TEST_F(TextTest, ColourTagsColourTheirWordsAndAreNotDrawn) {
  TextStyle st = Style();
  st.color = {0.2f, 0.3f, 0.4f, 0.5f};
  const Color green = TagColor("green");
  const std::string text = "Get <color=green>free</color> keys";
  TextLayoutResult r = Lay(st, text);
  const size_t word = text.find("free"), tagEnd = text.find("</color>") + 8;
  ASSERT_EQ(r.quads.size(), Lay(st, "Get free keys").quads.size());  // no tag character drawn
  for (const GlyphQuad& q : r.quads) {
    const size_t s = static_cast<size_t>(q.source);
    const bool inWord = s >= word && s < word + 4;
    EXPECT_TRUE(Near(q.color, inWord ? Color{green.r, green.g, green.b, 0.5f} : st.color)) << s;
    EXPECT_FALSE((s >= 4 && s < word) || (s >= word + 4 && s < tagEnd)) << "tag byte drawn at " << s;
  }

  // Nested tags: the inner colour wins, the outer one comes back after it closes.
  const std::string nested = "<color=orange>a<color=#112233>b</color>c</color>d";
  TextLayoutResult n = Lay(st, nested);
  ASSERT_EQ(n.quads.size(), 4u);
  const Color orange = TagColor("orange");
  auto colorOf = [&](const char* after) {
    const GlyphQuad* q = QuadAt(n, nested.find(after) + 1);
    return q ? q->color : Color::Clear();
  };
  EXPECT_TRUE(Near(colorOf(">a"), {orange.r, orange.g, orange.b, 0.5f}));
  EXPECT_TRUE(Near(colorOf(">b"), {0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f, 0.5f}));
  EXPECT_TRUE(Near(colorOf(">c"), {orange.r, orange.g, orange.b, 0.5f}));
  EXPECT_TRUE(Near(colorOf(">d"), st.color));

  // Malformed or unknown tags are ordinary text: drawn exactly as with mark-up off.
  const char* literal[] = {"<color=purple>x</color>", "<color=#12345>x", "</color>x", "<color=green x", "<b>x</b>"};
  for (const char* s : literal) {
    SCOPED_TRACE(s);
    TextStyle plain = st;
    plain.richText = false;
    TextLayoutResult rich = Lay(st, s);
    EXPECT_EQ(Sources(rich), Sources(Lay(plain, s)));
    for (const GlyphQuad& q : rich.quads) EXPECT_TRUE(Near(q.color, st.color));
  }
}

TEST_F(TextTest, StripColorTagsAndTagColours) {
  const std::pair<const char*, const char*> cases[] = {
      {"Click to get free <color=orange>KEYS</color>.", "Click to get free KEYS."},
      {"<color=lime>Let's GO!</color>\nnow", "Let's GO!\nnow"},
      {"<color=#FF00FF>a<color=green>b</color></color>", "ab"},
      {"<color=pink>x</color>", "<color=pink>x</color>"},
      {"a</color>b", "a</color>b"},
      {"<color=green>open", "open"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(StripColorTags(in), out) << in;

  // The three names look as a player calls them: deep green, bright lime, amber orange.
  bool ok = false;
  const Color green = TagColor("green", &ok);
  EXPECT_TRUE(ok);
  const Color lime = TagColor("lime"), orange = TagColor("orange");
  EXPECT_TRUE(green.g > 0.4f && green.r < 0.1f && green.b < 0.1f);
  EXPECT_TRUE(lime.g > 0.95f && lime.r < 0.1f && lime.b < 0.1f && lime.g > green.g + 0.3f);
  EXPECT_TRUE(orange.r > 0.95f && orange.g > 0.5f && orange.g < 0.75f && orange.b < 0.1f);
  TagColor("purple", &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Near(TagColor("#4080C0", &ok), {0x40 / 255.f, 0x80 / 255.f, 0xC0 / 255.f, 1}));
  EXPECT_TRUE(ok);
}

TEST_F(TextTest, RightToLeftOrder) {
  // The first letter of an Arabic word is its rightmost glyph, each later letter further left,
  // whatever the interface language.
  for (const char* lang : {"SA", "EN"}) {
    SCOPED_TRACE(lang);
    TextLayoutResult r = Lay(Style(lang, 30), "مرحبا");
    EXPECT_TRUE(r.rightToLeft);
    std::vector<GlyphQuad> q = r.quads;
    ASSERT_EQ(q.size(), 5u);
    std::sort(q.begin(), q.end(), [](const GlyphQuad& a, const GlyphQuad& b) { return a.rect.x < b.rect.x; });
    for (size_t i = 1; i < q.size(); ++i) EXPECT_LT(q[i].source, q[i - 1].source);
    EXPECT_EQ(q.back().source, 0);
  }

  // A number inside Arabic stays left to right, between the words around it.
  const std::string text = "النتيجة 123 هنا";
  TextLayoutResult r = Lay(Style("SA", 30), text);
  const size_t d = text.find("123"), lastWord = text.find("هنا");
  const float x1 = QuadAt(r, d)->rect.x, x2 = QuadAt(r, d + 1)->rect.x, x3 = QuadAt(r, d + 2)->rect.x;
  EXPECT_LT(x1, x2);
  EXPECT_LT(x2, x3);
  for (const GlyphQuad& q : r.quads) {
    if (q.source < static_cast<int>(d)) {
      EXPECT_GT(q.rect.x, x3);  // first word: right of the number
    }
    if (q.source >= static_cast<int>(lastWord)) {
      EXPECT_LT(q.rect.x, x1);  // last word: left of it
    }
  }

  // A Latin paragraph keeps its direction around an Arabic name, which still reads right to left.
  const std::string mixed = "Best: مرحبا";
  TextLayoutResult m = Lay(Style("EN", 30), mixed);
  EXPECT_FALSE(m.rightToLeft);
  const size_t name = mixed.find("مرحبا");
  ASSERT_TRUE(QuadAt(m, name) && QuadAt(m, name + 2));
  EXPECT_LT(QuadAt(m, 0)->rect.x, QuadAt(m, name + 2)->rect.x);
  EXPECT_GT(QuadAt(m, name)->rect.x, QuadAt(m, name + 2)->rect.x);
}

TEST_F(TextTest, EveryLanguageFindsItsGlyphs) {
  const std::pair<const char*, const char*> samples[] = {
      {"EN", "Tap to play"},         {"RU", "Побежали! Загрузка"},      {"FR", "Appuyez pour jouer"},
      {"DE", "Tippen sie spielen"},  {"ES", "Toque para jugar ¡Español!"}, {"PT", "Toque para jogar"},
      {"SA", "انقر للعب 12345"},     {"JP", "タップして 再生する"},     {"KR", "재생하려면 탭하세요"},
      {"CN", "点击播放"},            {"VN", "Táp để chơi · Tiếng Việt · Người chơi"},
  };
  for (auto [lang, text] : samples) {
    for (const char* family : {"title", "body"}) {
      SCOPED_TRACE(std::string(lang) + " " + family);
      TextLayoutResult r = Lay(Style(lang, 28, family), text);
      EXPECT_EQ(r.missingGlyphs, 0);
      EXPECT_GE(r.quads.size(), StripColorTags(text).size() / 4);
      for (const GlyphQuad& q : r.quads) EXPECT_NE(q.glyph, 0u);
    }
  }
  // A character no face has is counted, not hidden.
  EXPECT_EQ(Lay(Style(), "a\xEE\x80\x80" "b").missingGlyphs, 1);  // U+E000, private use

  // Each language starts its chain with its own face, in the weight of the family.
  const std::pair<FontRef, const char*> firstFace[] = {
      {{"body", "EN"}, "Noto Sans ("},          {{"title", "RU"}, "Noto Sans Bold ("},
      {{"body", "VN"}, "Noto Sans ("},          {{"title", "SA"}, "Noto Sans Arabic Bold ("},
      {{"body", "ar-EG"}, "Noto Sans Arabic ("}, {{"body", "JP"}, "Noto Sans CJK JP ("},
      {{"title", "KR"}, "Noto Sans CJK KR Bold ("}, {{"body", "CN"}, "Noto Sans CJK SC ("},
      {{"body", "zh-Hant"}, "Noto Sans CJK TC ("}, {{"body", "xx"}, "Noto Sans ("},
  };
  for (const auto& [font, expected] : firstFace) {
    const std::vector<std::string> chain = TextEngine::Get().FontChain(font);
    ASSERT_GE(chain.size(), 3u) << font.language;
    EXPECT_EQ(chain[0].rfind(expected, 0), 0u) << font.language << ": " << chain[0];
  }
  EXPECT_NE(TextEngine::Get().FontChain({"body", "EN"}).back().find("DejaVu Sans"), std::string::npos);

  // Han characters take the regional form of the interface language.
  const uint32_t jp = Lay(Style("JP"), "直").quads.at(0).glyph;
  const uint32_t cn = Lay(Style("CN"), "直").quads.at(0).glyph;
  const uint32_t kr = Lay(Style("KR"), "直").quads.at(0).glyph;
  EXPECT_NE(jp, cn);
  EXPECT_NE(kr, cn);
  // Titles use the bold faces.
  const TextLayoutResult bold = Lay(Style("EN", 40, "title"), "l");
  const TextLayoutResult regular = Lay(Style("EN", 40, "body"), "l");
  EXPECT_GT(bold.quads.at(0).rect.w, regular.quads.at(0).rect.w);
}

TEST_F(TextTest, BestFitShrinksUntilTheTextFits) {
  const char* note = "While running, you will see different items on your way. Pick them up to win a gift.";
  TextStyle st = Style("EN", 30);
  TextLayoutResult plain = Lay(st, note, 200, 80);
  EXPECT_GT(plain.height, 80);
  EXPECT_EQ(plain.usedSize, 30);
  st.bestFit = true;
  TextLayoutResult fit = Lay(st, note, 200, 80);
  EXPECT_LT(fit.usedSize, 30);
  EXPECT_GE(fit.usedSize, 15);
  EXPECT_LE(fit.height, 80);
  EXPECT_LE(fit.width, 200);
  // The largest size that fits: one pixel more would not.
  TextStyle bigger = Style("EN", fit.usedSize + 1);
  EXPECT_GT(Lay(bigger, note, 200, 80).height, 80);

  // A word is shrunk rather than cut; text that fits keeps its size.
  TextStyle word = Style("EN", 40);
  word.bestFit = true;
  TextLayoutResult w = Lay(word, "SCOREBOOSTER", 200, 100);
  EXPECT_EQ(w.lines, 1);
  EXPECT_LE(w.width, 200);
  EXPECT_EQ(Lay(word, "OK", 200, 100).usedSize, 40);
}

TEST_F(TextTest, GradientAndEmit) {
  TextStyle st = Style("EN", 40, "title");
  st.gradient = true;
  st.color = {1, 1, 0, 1};        // yellow at the top
  st.gradientEnd = {1, 0, 0, 1};  // red at the bottom
  const std::string text = "BONUS <color=lime>ROAD</color>";
  TextLayoutResult r = Lay(st, text);
  ASSERT_FALSE(r.quads.empty());
  for (const GlyphQuad& q : r.quads) {
    if (q.source >= static_cast<int>(text.find("ROAD"))) {
      EXPECT_TRUE(Near(q.color, TagColor("lime")) && Near(q.colorBottom, TagColor("lime")));
      continue;
    }
    EXPECT_GT(q.color.g, q.colorBottom.g + 0.3f);  // capitals span most of the line
    EXPECT_GE(q.color.g, 0.6f);
    EXPECT_LE(q.colorBottom.g, 0.5f);
  }

  DrawList2D list;
  TextEngine::Emit(r, {10, 20}, 0.5f, list);
  ASSERT_EQ(list.vertices.size(), r.quads.size() * 4);
  ASSERT_EQ(list.cmds.size(), 1u);
  EXPECT_EQ(list.cmds[0].texture, TextEngine::Get().atlasTexture());
  EXPECT_TRUE(list.cmds[0].alphaOnly);
  const GlyphQuad& q = r.quads[0];
  EXPECT_FLOAT_EQ(list.vertices[0].x, q.rect.x + 10);
  EXPECT_FLOAT_EQ(list.vertices[0].y, q.rect.y + 20);
  Color top = q.color, bottom = q.colorBottom;
  top.a = bottom.a = 0.5f;
  EXPECT_EQ(list.vertices[0].rgba, PackColor(top));
  EXPECT_EQ(list.vertices[2].rgba, PackColor(bottom));
}

TEST_F(TextTest, AtlasFillsOnDemandAndRelayoutAfterGrowth) {
  TextEngine& te = TextEngine::Get();
  te.ClearCaches();
  const TextureId atlas = te.atlasTexture();
  const TextureEntry* entry = TextureRegistry::Get().Find(atlas);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->image.channels, 1);

  // A new glyph uploads only its own block.
  TextureRegistry::Get().ClearDirty(atlas);
  const uint32_t version = entry->version;
  TextLayoutResult q = Lay(Style("EN", 33), "Q");
  ASSERT_EQ(q.quads.size(), 1u);
  EXPECT_GT(entry->version, version);
  const int area = (entry->dirtyX1 - entry->dirtyX0) * (entry->dirtyY1 - entry->dirtyY0);
  EXPECT_GE(area, static_cast<int>(q.quads[0].rect.w * q.quads[0].rect.h));
  EXPECT_LT(area, 64 * 64);
  // Laid out again: nothing new is rendered and the answer comes from the cache.
  const auto before = te.stats();
  TextLayoutResult again = Lay(Style("EN", 33), "Q");
  EXPECT_EQ(te.stats().glyphsRendered, before.glyphsRendered);
  EXPECT_EQ(te.stats().cacheHits, before.cacheHits + 1);
  EXPECT_EQ(again.quads[0].rect, q.quads[0].rect);

  // Picture of a label, then enough large glyphs to grow the atlas past its first page.
  auto picture = [&](const TextLayoutResult& l) {
    Image img(200, 60, 4);
    TextEngine::Rasterize(l, {0, 0}, 1, img);
    return img.pixels;
  };
  TextStyle label = Style("EN", 30);
  const std::vector<uint8_t> first = picture(Lay(label, "Tap to play"));
  const uint32_t generation = te.atlasGeneration();
  const int height = te.stats().atlasHeight;
  std::string many;
  for (uint32_t cp = 0x4E00; cp < 0x4E00 + 100; ++cp) {
    many += static_cast<char>(0xE0 | (cp >> 12));
    many += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    many += static_cast<char>(0x80 | (cp & 0x3F));
  }
  Lay(Style("CN", 120), many);
  EXPECT_GT(te.atlasGeneration(), generation);
  EXPECT_GT(te.stats().atlasHeight, height);
  const TextLayoutResult relaid = Lay(label, "Tap to play");
  EXPECT_EQ(relaid.atlasGeneration, te.atlasGeneration());
  EXPECT_EQ(picture(relaid), first);  // same pixels from the grown atlas

  // Fill the largest page with huge glyphs until it starts over: each text still gets all its glyphs.
  auto han = [](uint32_t from, int count) {
    std::string s;
    for (uint32_t cp = from; cp < from + static_cast<uint32_t>(count); ++cp) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
  };
  const TextStyle huge = Style("CN", 256);
  uint32_t block = 0x5000;
  const uint32_t beforeFill = te.atlasGeneration();
  for (int i = 0; i < 8 && te.stats().atlasHeight < 4096; ++i, block += 40) Lay(huge, han(block, 40));
  ASSERT_EQ(te.stats().atlasHeight, 4096);
  const uint32_t full = te.atlasGeneration();
  TextLayoutResult last;
  for (int i = 0; i < 8 && te.atlasGeneration() == full; ++i, block += 40) last = Lay(huge, han(block, 40));
  EXPECT_GT(te.atlasGeneration(), full);
  EXPECT_GT(full, beforeFill);
  EXPECT_EQ(last.quads.size(), 40u);
  EXPECT_EQ(picture(Lay(label, "Tap to play")), first);
}

TEST_F(TextTest, HostileInputStaysBounded) {
  // Broken UTF-8 becomes replacement characters, one per bad byte; nothing is read past the end.
  TextLayoutResult bad = Lay(Style(), std::string_view("a\xFF\xC3", 3));
  EXPECT_EQ(bad.lines, 1);
  EXPECT_EQ(Sources(bad).front(), 0);
  EXPECT_EQ(bad.missingGlyphs, 0);  // the last fallback face draws U+FFFD

  // Deep nesting, unclosed tags, nonsense sizes and boxes.
  std::string nested;
  for (int i = 0; i < 5000; ++i) nested += "<color=lime>x";
  TextLayoutResult deep = Lay(Style(), nested, 300);
  EXPECT_EQ(deep.quads.size(), 5000u);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (float size : {nan, inf, -5.0f, 0.0f, 1e9f}) {
    TextStyle st = Style("EN", size);
    st.lineSpacing = size;
    st.bestFit = true;
    TextLayoutResult r = Lay(st, "Tap to play\nnow", size, size);
    EXPECT_GE(r.usedSize, 1);
    EXPECT_LE(r.usedSize, 256);
    for (const GlyphQuad& q : r.quads) EXPECT_TRUE(std::isfinite(q.rect.x) && std::isfinite(q.rect.y));
  }
  EXPECT_EQ(Lay(Style(), "").lines, 0);
  EXPECT_TRUE(Lay(Style(), "<color=green></color>").quads.empty());

  // Random bytes with tag fragments mixed in, in every language: bounded output, finite positions.
  std::mt19937 rng(7);
  const char* pieces[] = {"<color=", "green>", "</color>", "<", ">", "#FF00", "\n", " ", "\xD9\x85", "\xE7\x82\xB9",
                          "\xCC\x81", "\xE2\x80\x8F", "9", "a"};
  const char* langs[] = {"EN", "SA", "JP", "KR", "CN", "VN", "ar", "zz-Weird-Tag-That-Is-Long"};
  for (int round = 0; round < 300; ++round) {
    std::string s;
    const int n = static_cast<int>(rng() % 60);
    for (int k = 0; k < n; ++k) {
      if (rng() % 3 == 0) s += static_cast<char>(rng() & 0xFF);
      else s += pieces[rng() % std::size(pieces)];
    }
    TextStyle st = Style(langs[round % std::size(langs)], 10 + static_cast<float>(rng() % 40));
    st.halign = static_cast<HAlign>(rng() % 3);
    st.bestFit = rng() % 2;
    TextLayoutResult r = Lay(st, s, static_cast<float>(rng() % 200), static_cast<float>(rng() % 100));
    EXPECT_LE(r.quads.size(), s.size() * 4);
    for (const GlyphQuad& q : r.quads) {
      EXPECT_TRUE(std::isfinite(q.rect.x) && std::isfinite(q.rect.y));
      EXPECT_GE(q.source, 0);
      EXPECT_LT(q.source, static_cast<int>(s.size()));
    }
  }
}
