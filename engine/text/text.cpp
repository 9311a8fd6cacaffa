/*
 * Lays out UTF-8 text as coloured glyph quads that sample the glyph atlas, and draws them to a
 * draw list or straight into an image. TextEngine::Layout looks in a cache first; on a miss
 * Impl::Compute parses tags, shapes each paragraph once in em units, breaks lines at a pixel size,
 * orders the runs for display and asks the atlas for the glyphs. Compute's stages share scratch
 * vectors indexed by character, so they must run in that order and calls must not overlap. Quads
 * hold atlas coordinates, so a result is valid only for the atlas generation stored in it.
 */
#include "engine/text/text.h"

#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "engine/core/log.h"
#include "engine/text/atlas.h"
#include "engine/text/fonts.h"
#include "engine/text/markup.h"

namespace vg {

namespace {

using text::Face;
using text::LangInfo;

// U+2007 is left out because it is a no-break space; U+00A0 and U+202F are absent for the same
// reason.
bool IsBreakSpace(uint32_t c) {
  return c == 0x20 || c == 0x3000 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x205F;
}

// Characters that draw nothing, so a zero glyph for them is no missing box.
bool IsInvisible(uint32_t c) {
  return IsBreakSpace(c) || c == '\n' || c == 0xA0 || c == 0x2007 || c == 0x202F || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

// Text written without spaces between words: a line may break between any two of these.
bool IsCjk(uint32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x303F) ||
         (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3100 && c <= 0x31FF) || (c >= 0x3200 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// The list ends at its zero element, which the U"" literals supply.
bool InList(uint32_t c, const char32_t* list) {
  for (; *list; ++list)
    if (static_cast<uint32_t>(*list) == c) return true;
  return false;
}

// Closing punctuation and small kana never start a line; opening brackets never end one.
bool NoBreakBefore(uint32_t c) {
  static const char32_t kList[] =
      U"、。，．・：；？！ー）」』】〕〉》〗〙〛｝］’”ゝゞヽヾぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ…‥,.!?:;)]}%";
  return InList(c, kList);
}
bool NoBreakAfter(uint32_t c) {
  static const char32_t kList[] = U"（「『【〔〈《〖〘〚｛［‘“([{";
  return InList(c, kList);
}

// Joiners and variation selectors are listed by value because their general category does not put
// them all among the marks, yet they too must stay with the character before them.
bool IsMarkLike(hb_unicode_funcs_t* uf, uint32_t c) {
  if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
  hb_unicode_general_category_t gc = hb_unicode_general_category(uf, c);
  return gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

bool IsNeutralScript(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Guards against hash collisions in Lookup. A new TextStyle field that affects layout must be
// compared here, or the cache will hand out a layout made for another style; adding it to HashKey
// as well keeps such styles apart in the table.
bool SameStyle(const TextStyle& a, const TextStyle& b) {
  return a.font == b.font && a.size == b.size && a.color == b.color && a.gradient == b.gradient &&
         a.gradientEnd == b.gradientEnd && a.halign == b.halign && a.valign == b.valign && a.wrap == b.wrap &&
         a.richText == b.richText && a.lineSpacing == b.lineSpacing && a.bestFit == b.bestFit;
}

struct KeyHasher {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  void Mix(uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
  }
  // Hashes the bit pattern, so sizes that differ by a fraction get different keys.
  void Mix(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    Mix(static_cast<uint64_t>(u));
  }
  void Mix(Color c) { Mix(c.r); Mix(c.g); Mix(c.b); Mix(c.a); }
  // Each string is hashed by itself before mixing, so "ab" then "c" does not run together with "a"
  // then "bc".
  void Mix(std::string_view s) { Mix(static_cast<uint64_t>(std::hash<std::string_view>{}(s))); }
};

uint64_t HashKey(const TextStyle& s, std::string_view text, float boxW, float boxH) {
  KeyHasher k;
  k.Mix(std::string_view(s.font.family));
  k.Mix(std::string_view(s.font.language));
  k.Mix(s.size);
  k.Mix(s.color);
  k.Mix(s.gradientEnd);
  // The flags take bits 0 to 3 and the alignments start at bits 8 and 16, so they do not overlap:
  // gradient with richText alone gives 1 + 4 = 5 in the low byte.
  k.Mix(static_cast<uint64_t>(s.gradient) | static_cast<uint64_t>(s.wrap) << 1 | static_cast<uint64_t>(s.richText) << 2 |
        static_cast<uint64_t>(s.bestFit) << 3 | static_cast<uint64_t>(s.halign) << 8 |
        static_cast<uint64_t>(s.valign) << 16);
  k.Mix(s.lineSpacing);
  k.Mix(boxW);
  k.Mix(boxH);
  k.Mix(text);
  return k.h;
}

void CopyResult(const TextLayoutResult& from, TextLayoutResult& to) {
  // assign reuses the capacity the target already has, so a caller that keeps its result object
  // avoids most allocations.
  to.quads.assign(from.quads.begin(), from.quads.end());
  to.width = from.width;
  to.height = from.height;
  to.lines = from.lines;
  to.rightToLeft = from.rightToLeft;
  to.usedSize = from.usedSize;
  to.atlas = from.atlas;
  to.missingGlyphs = from.missingGlyphs;
  to.atlasGeneration = from.atlasGeneration;
}

}  // namespace

struct TextEngine::Impl {
  // One shaped glyph; advances and offsets in em so one shaping serves every size best fit tries.
  struct Glyph {
    uint32_t id;
    uint16_t face;
    float advance, xOffset, yOffset;
    uint32_t cluster;  // index of its first character
  };
  struct Run {
    // Half-open range into cps. Runs are stored in logical order; Compute puts them in visual
    // order line by line.
    uint32_t start, end;  // characters
    uint32_t g0, g1;      // glyphs, in visual order
    FriBidiLevel level;
  };
  struct Para {
    uint32_t start, end;
    // Half-open range into runs; equal for an empty paragraph.
    uint32_t run0, run1;
    bool rtl;
  };
  struct Line {
    uint32_t para, start, contentEnd;  // contentEnd drops the trailing spaces
    double width;                      // em
  };
  struct Pending {
    uint32_t glyph;  // into glyphs
    float x, baseline, lineTop, lineBottom;
    // Null until the atlas has been asked, and null afterwards if the glyph could not be placed or
    // rendered.
    const text::GlyphSlot* slot;
  };
  struct CacheEntry {
    uint64_t hash = 0;
    TextStyle style;
    std::string text;
    float boxW = 0, boxH = 0;
    // Value of clock at the last use; the smallest one is evicted first.
    uint64_t stamp = 0;
    TextLayoutResult result;
  };
  static constexpr size_t kCacheEntries = 512;
  // With at most half the slots taken, a probe always meets an empty one, which is what ends the
  // loops in Lookup and TableInsert.
  static constexpr size_t kTableSize = 1024;  // power of two, twice the entries

  text::FontSet fonts;
  text::GlyphAtlas atlas;
  hb_buffer_t* buffer = nullptr;
  hb_unicode_funcs_t* unicode = nullptr;
  bool initTried = false;
  std::string initError;
  Stats stats;

  // Scratch reused by every layout, indexed by character unless said otherwise.
  std::vector<uint32_t> cps;
  // Byte offset in the original UTF-8 text, with tags counted.
  std::vector<int> source;
  // Index into colors.
  std::vector<uint32_t> colorOf;
  std::vector<Color> colors;  // 0 is the base colour
  std::vector<uint32_t> colorStack;
  std::vector<FriBidiCharType> bidiTypes;
  std::vector<FriBidiBracketType> brackets;
  std::vector<FriBidiLevel> levels;
  std::vector<hb_script_t> scripts;
  std::vector<uint16_t> faceOf;
  // In em. The first character of a cluster carries the width of the whole cluster and the others
  // hold 0.
  std::vector<float> advance;
  std::vector<double> prefix;  // prefix[i] = advance of characters before i
  // 1 where a cluster begins; a line can be cut only there.
  std::vector<uint8_t> clusterStart;
  std::vector<Para> paras;
  std::vector<Run> runs;
  std::vector<Glyph> glyphs;
  std::vector<Line> lines;
  std::vector<uint32_t> segments;  // runs of one line, reordered
  std::vector<Pending> pending;

  std::vector<CacheEntry> cache;
  std::vector<int32_t> table = std::vector<int32_t>(kTableSize, -1);
  uint64_t clock = 0;

  ~Impl() {
    if (buffer) hb_buffer_destroy(buffer);
  }

  // Loads the fonts on first use. Layout passes null and gives up after one failed attempt, so a
  // missing font does not cause a file search and a log entry for each text. Init passes a real
  // pointer and so tries again.
  bool EnsureReady(std::string* error) {
    if (fonts.loaded()) return true;
    if (initTried && !error) return false;
    initTried = true;
    std::string err;
    if (!fonts.Load(&err)) {
      initError = err;
      LogError("text", err);
      if (error) *error = err;
      return false;
    }
    buffer = hb_buffer_create();
    unicode = hb_unicode_funcs_get_default();
    atlas.EnsureTexture();
    cache.reserve(kCacheEntries);
    return true;
  }

  // ---- cache ----
  int32_t Lookup(uint64_t hash, const TextStyle& style, std::string_view text, float boxW, float boxH) const {
    // Linear probing from the home slot. The full comparison follows the hash, so two keys with
    // equal hashes are still told apart.
    for (size_t pos = hash & (kTableSize - 1);; pos = (pos + 1) & (kTableSize - 1)) {
      int32_t idx = table[pos];
      if (idx < 0) return -1;
      const CacheEntry& e = cache[static_cast<size_t>(idx)];
      if (e.hash == hash && e.boxW == boxW && e.boxH == boxH && e.text == text && SameStyle(e.style, style))
        return idx;
    }
  }
  // The entry's hash must be set before this is called, since it decides the slot.
  void TableInsert(int32_t idx) {
    size_t pos = cache[static_cast<size_t>(idx)].hash & (kTableSize - 1);
    while (table[pos] >= 0) pos = (pos + 1) & (kTableSize - 1);
    table[pos] = idx;
  }
  void TableErase(int32_t idx) {
    const size_t mask = kTableSize - 1;
    size_t i = cache[static_cast<size_t>(idx)].hash & mask;
    while (table[i] != idx) {
      if (table[i] < 0) return;
      i = (i + 1) & mask;
    }
    // Backward shift keeps every probe chain unbroken without tombstones.
    table[i] = -1;
    for (size_t j = (i + 1) & mask; table[j] >= 0; j = (j + 1) & mask) {
      // An entry may stay if its home lies after the hole and no later than its slot, counted
      // around the end of the table. With a hole at 5, an entry at 6 whose home is 5 moves back,
      // while one whose home is 6 stays. With a hole at 1023, an entry at 0 whose home is 1023
      // moves too.
      size_t home = cache[static_cast<size_t>(table[j])].hash & mask;
      bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (!stays) {
        table[i] = table[j];
        table[j] = -1;
        i = j;
      }
    }
  }
  // Returns an entry that is not in the table; the caller sets its key and then calls TableInsert.
  // Once the cache is full, the least recently used entry is taken over.
  int32_t AllocateEntry() {
    if (cache.size() < kCacheEntries) {
      cache.emplace_back();
      return static_cast<int32_t>(cache.size() - 1);
    }
    size_t oldest = 0;
    for (size_t i = 1; i < cache.size(); ++i)
      if (cache[i].stamp < cache[oldest].stamp) oldest = i;
    // Must happen while the old hash is still in the entry, because TableErase finds the slot
    // through it.
    TableErase(static_cast<int32_t>(oldest));
    return static_cast<int32_t>(oldest);
  }
  void ClearCache() {
    cache.clear();
    std::fill(table.begin(), table.end(), -1);
  }

  // ---- layout ----
  void Parse(const TextStyle& style, std::string_view utf8) {
    cps.clear();
    source.clear();
    colorOf.clear();
    colors.clear();
    colorStack.clear();
    colors.push_back(style.color);
    for (size_t i = 0; i < utf8.size();) {
      if (style.richText && utf8[i] == '<') {
        text::Tag t = text::MatchTag(utf8, i, colorStack.size());
        if (t.kind == text::Tag::Open) {
          Color c = t.color;
          // The style's alpha applies to tagged text as well: a tag at 0.5 inside a style at 0.5
          // gives 0.25.
          c.a *= style.color.a;
          colors.push_back(c);
          // The stack holds indices, so closing an inner tag returns to the enclosing colour and
          // not to the base.
          colorStack.push_back(static_cast<uint32_t>(colors.size() - 1));
          i += t.length;
          continue;
        }
        if (t.kind == text::Tag::Close) {
          colorStack.pop_back();
          i += t.length;
          continue;
        }
      }
      const size_t at = i;
      uint32_t cp = text::DecodeUtf8(utf8, i);
      if (cp == '\t') cp = ' ';
      // Control characters are dropped except the line feed, so "\r\n" gives one line break.
      if ((cp < 0x20 && cp != '\n') || cp == 0x7F) continue;
      cps.push_back(cp);
      source.push_back(static_cast<int>(at));
      colorOf.push_back(colorStack.empty() ? 0 : colorStack.back());
    }
  }

  // Must be called in rising order of i, because it reads the choice made for i - 1. The chain
  // must not be empty.
  uint16_t PickFace(const std::vector<uint16_t>& chain, uint32_t i, uint32_t paraStart) {
    const uint32_t cp = cps[i];
    if (i > paraStart) {
      const uint16_t prev = faceOf[i - 1];
      // Marks and joiners stay with their base so the cluster shapes in one face.
      if (IsMarkLike(unicode, cp)) return prev;
      // A space or comma keeps the face before it when that face has the glyph, which avoids
      // cutting a run in two at each one.
      if (IsNeutralScript(hb_unicode_script(unicode, cp)) && fonts.face(prev).Has(cp)) return prev;
    }
    for (uint16_t f : chain)
      if (fonts.face(f).Has(cp)) return f;
    // No face has the character; the first one will shape it to glyph 0, which Compute counts as
    // missing.
    return chain.front();
  }

  // Works out direction, script and face per character, cuts the paragraph into runs where any of
  // them changes, and shapes each run. Appends to runs and glyphs, and writes the per-character
  // vectors only between para.start and para.end.
  void ShapeParagraph(const LangInfo& lang, const std::vector<uint16_t>& chain, Para& para) {
    const uint32_t ps = para.start, pe = para.end, n = pe - ps;
    para.run0 = para.run1 = static_cast<uint32_t>(runs.size());
    para.rtl = lang.rightToLeft;
    if (n == 0) return;

    // Bidi levels. Arabic texts keep a right-to-left base even when they start with a Latin name;
    // other languages take the direction of the first strong character.
    FriBidiParType base = lang.rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
    const FriBidiChar* str = reinterpret_cast<const FriBidiChar*>(cps.data() + ps);
    fribidi_get_bidi_types(str, static_cast<FriBidiStrIndex>(n), bidiTypes.data() + ps);
    fribidi_get_bracket_types(str, static_cast<FriBidiStrIndex>(n), bidiTypes.data() + ps, brackets.data() + ps);
    if (!fribidi_get_par_embedding_levels_ex(bidiTypes.data() + ps, brackets.data() + ps,
                                             static_cast<FriBidiStrIndex>(n), &base, levels.data() + ps)) {
      // Without levels the paragraph is treated as one stretch in the language's own direction.
      std::fill(levels.begin() + ps, levels.begin() + pe, lang.rightToLeft ? 1 : 0);
    } else {
      // fribidi writes the direction it settled on back into base, so a paragraph that starts with
      // Hebrew in an English text becomes right to left.
      para.rtl = FRIBIDI_IS_RTL(base);
    }

    // Scripts: neutral characters join the script before them (or after, at the start).
    hb_script_t last = HB_SCRIPT_INVALID;
    for (uint32_t i = ps; i < pe; ++i) {
      hb_script_t s = hb_unicode_script(unicode, cps[i]);
      if (IsNeutralScript(s)) s = last;
      else last = s;
      scripts[i] = s;
    }
    // Characters before the first real script are still invalid here. In "(abc" the bracket takes
    // Latin from what follows; a paragraph such as "123" has no script at all and takes the
    // language's default.
    hb_script_t first = HB_SCRIPT_INVALID;
    for (uint32_t i = ps; i < pe && first == HB_SCRIPT_INVALID; ++i) first = scripts[i];
    if (first == HB_SCRIPT_INVALID) first = lang.defaultScript;
    for (uint32_t i = ps; i < pe && scripts[i] == HB_SCRIPT_INVALID; ++i) scripts[i] = first;

    for (uint32_t i = ps; i < pe; ++i) faceOf[i] = PickFace(chain, i, ps);

    for (uint32_t start = ps; start < pe;) {
      uint32_t end = start + 1;
      // HarfBuzz shapes with one font, script and direction per call, so a change in any of the
      // three ends the run.
      while (end < pe && levels[end] == levels[start] && scripts[end] == scripts[start] && faceOf[end] == faceOf[start])
        ++end;
      Run run{start, end, static_cast<uint32_t>(glyphs.size()), 0, levels[start]};
      Face& face = fonts.face(faceOf[start]);
      hb_buffer_clear_contents(buffer);
      // The whole paragraph is passed with the run as an item inside it, so HarfBuzz sees the
      // neighbouring characters and Arabic letters still take joined forms across a run border.
      // Cluster values therefore count from the paragraph start, and ps is added back below.
      hb_buffer_add_utf32(buffer, cps.data() + ps, static_cast<int>(n), start - ps, static_cast<int>(end - start));
      hb_buffer_set_direction(buffer, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_set_script(buffer, scripts[start]);
      hb_buffer_set_language(buffer, lang.hbLang);
      hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>((start == ps ? HB_BUFFER_FLAG_BOT : 0) |
                                                                 (end == pe ? HB_BUFFER_FLAG_EOT : 0)));
      hb_shape(face.hbFont, buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
      // hbFont works in font units, so dividing by upem gives em: 600 of 1000 units is 0.6 em, or
      // 12 pixels at size 20.
      const float inv = 1.0f / face.upem;
      clusterStart[start] = 1;
      for (unsigned k = 0; k < count; ++k) {
        const uint32_t cluster = ps + info[k].cluster;
        glyphs.push_back({info[k].codepoint, faceOf[start], pos[k].x_advance * inv, pos[k].x_offset * inv,
                          pos[k].y_offset * inv, cluster});
        // Several glyphs can share a cluster, such as a letter and its mark, so their advances are
        // summed.
        advance[cluster] += pos[k].x_advance * inv;
        clusterStart[cluster] = 1;
      }
      run.g1 = static_cast<uint32_t>(glyphs.size());
      runs.push_back(run);
      start = end;
    }
    para.run1 = static_cast<uint32_t>(runs.size());
  }

  // i must not be the first character of the text, since cps[i - 1] is read; BreakLines asks only
  // past the line start.
  bool CanBreakBefore(uint32_t i) const {
    if (!clusterStart[i]) return false;
    const uint32_t a = cps[i - 1], b = cps[i];
    if (IsBreakSpace(b)) return false;  // spaces hang at the end of the line they follow
    if (IsBreakSpace(a) || a == 0x200B) return true;
    return (IsCjk(a) || IsCjk(b)) && !NoBreakBefore(b) && !NoBreakAfter(a);
  }

  void PushLine(uint32_t para, uint32_t start, uint32_t end) {
    uint32_t contentEnd = end;
    while (contentEnd > start && IsBreakSpace(cps[contentEnd - 1])) --contentEnd;
    lines.push_back({para, start, contentEnd, prefix[contentEnd] - prefix[start]});
  }

  // Greedy breaking in em; returns how many words had to be cut because they alone overflow.
  int BreakLines(double maxEm) {
    lines.clear();
    int forced = 0;
    constexpr double kSlack = 1e-4;
    for (uint32_t p = 0; p < paras.size(); ++p) {
      // An empty paragraph skips the loop and still gets a line from the PushLine after it, so
      // blank lines keep their height.
      const uint32_t ps = paras[p].start, pe = paras[p].end;
      uint32_t lineStart = ps;
      int64_t lastBreak = -1;
      for (uint32_t i = ps; i < pe;) {
        if (i > lineStart && CanBreakBefore(i)) lastBreak = i;
        // With 0.5 em letters, a 0.25 em space and a limit of 1.5, "aa bb" reaches 1.75 em at the
        // first b. lastBreak is 3 by then, so the first line covers 0 to 3 with a content width of
        // 1.0, and the second starts at that b. Spaces are exempt, so they may hang past the edge.
        if (i > lineStart && !IsBreakSpace(cps[i]) && prefix[i + 1] - prefix[lineStart] > maxEm + kSlack) {
          uint32_t brk;
          if (lastBreak > static_cast<int64_t>(lineStart)) {
            brk = static_cast<uint32_t>(lastBreak);
          } else {
            brk = i;
            while (brk > lineStart && !clusterStart[brk]) --brk;
            if (brk == lineStart) {  // one cluster wider than the box: it keeps its own line
              ++i;
              continue;
            }
            ++forced;
          }
          PushLine(p, lineStart, brk);
          lineStart = brk;
          // Nothing between brk and i can be a break, as lastBreak held the latest one, so
          // forgetting it loses nothing.
          lastBreak = -1;
          continue;  // look at character i again as part of the new line
        }
        ++i;
      }
      PushLine(p, lineStart, pe);
    }
    return forced;
  }

  void Compute(const TextStyle& style, std::string_view utf8, float boxW, float boxH, TextLayoutResult& out) {
    out.quads.clear();
    out.width = out.height = 0;
    out.lines = 0;
    out.missingGlyphs = 0;
    // Set before the early returns, so an empty text also carries the current generation and can
    // be served from the cache.
    out.atlas = atlas.texture();
    out.atlasGeneration = atlas.generation();
    const LangInfo lang = text::ResolveLanguage(style.font.language);
    out.rightToLeft = lang.rightToLeft;
    const std::vector<uint16_t>& chain = fonts.Chain(lang, style.font.family == "title");
    // Glyphs are rendered at whole pixel sizes; the size actually used is reported back.
    const float asked = std::isfinite(style.size) ? style.size : 24.0f;
    int size = static_cast<int>(std::lround(std::clamp(asked, 1.0f, float(text::GlyphAtlas::kMaxPixelSize))));
    out.usedSize = static_cast<float>(size);
    if (chain.empty()) return;

    Parse(style, utf8);
    const size_t n = cps.size();
    bidiTypes.resize(n);
    brackets.resize(n);
    levels.resize(n);
    scripts.resize(n);
    faceOf.resize(n);
    // assign rather than resize: ShapeParagraph adds to these values, so leftovers from the last
    // text would widen this one.
    advance.assign(n, 0.0f);
    clusterStart.assign(n, 0);
    paras.clear();
    runs.clear();
    glyphs.clear();
    if (n == 0) return;

    for (uint32_t i = 0, start = 0; i <= n; ++i) {
      // The line feed belongs to no paragraph. A text that ends in one gets an empty last
      // paragraph: "a\n" gives the ranges 0 to 1 and 2 to 2.
      if (i == n || cps[i] == '\n') {
        paras.push_back({start, i, 0, 0, lang.rightToLeft});
        ShapeParagraph(lang, chain, paras.back());
        start = i + 1;
      }
    }
    // One element more than there are characters, so any range, including one that ends at n, is a
    // single subtraction.
    prefix.resize(n + 1);
    prefix[0] = 0;
    for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + advance[i];
    out.rightToLeft = paras.front().rtl;

    const Face& primary = fonts.face(chain.front());
    const float lineSpacing = std::isfinite(style.lineSpacing) ? std::max(0.0f, style.lineSpacing) : 1.0f;
    const double lineEm = (primary.ascender + primary.descender + primary.lineGap) * lineSpacing;
    const double inkEm = primary.ascender + primary.descender;
    const bool wrapping = style.wrap && boxW > 0;
    auto contentHeight = [&](int px) {
      // The last line adds only ascender plus descender, without the gap. At 0.9 and 0.25 em with
      // no gap, three lines at 20 pixels take (2 * 1.15 + 1.15) * 20 = 69.
      return lines.empty() ? 0.0 : ((lines.size() - 1) * lineEm + inkEm) * px;
    };
    auto layoutAt = [&](int px) {
      // Shaping is in em, so trying another size only means breaking again with another limit: a
      // 240 pixel box is 10 em wide at 24 pixels and 20 em at 12.
      return BreakLines(wrapping ? static_cast<double>(boxW) / px : std::numeric_limits<double>::infinity());
    };
    auto fits = [&](int px, int forced) {
      // A size at which a word had to be cut does not count as fitting. A box side of 0 or less
      // sets no limit.
      if (forced > 0) return false;
      double widest = 0;
      for (const Line& l : lines) widest = std::max(widest, l.width * px);
      return (boxW <= 0 || widest <= boxW + 0.01) && (boxH <= 0 || contentHeight(px) <= boxH + 0.01);
    };

    int forced = layoutAt(size);
    if (style.bestFit && (boxW > 0 || boxH > 0) && !fits(size, forced)) {
      // Largest whole pixel size down to half the asked one that fits; the smallest if none does.
      int lo = std::max(1, (size + 1) / 2), hi = size - 1, best = lo;
      while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (fits(mid, layoutAt(mid))) { best = mid; lo = mid + 1; }
        else hi = mid - 1;
      }
      size = best;
      // lines still holds the last size tried, which need not be the best one.
      layoutAt(size);
    }
    out.usedSize = static_cast<float>(size);

    double widestEm = 0;
    for (const Line& l : lines) widestEm = std::max(widestEm, l.width);
    const float widest = static_cast<float>(widestEm * size);
    const float height = static_cast<float>(contentHeight(size));
    // Without a box width, lines are aligned against the widest of them.
    const float alignW = boxW > 0 ? boxW : widest;
    float top = 0;
    if (boxH > 0 && style.valign == VAlign::Middle) top = (boxH - height) * 0.5f;
    if (boxH > 0 && style.valign == VAlign::Bottom) top = boxH - height;

    pending.clear();
    for (size_t li = 0; li < lines.size(); ++li) {
      const Line& line = lines[li];
      const Para& para = paras[line.para];
      HAlign h = style.halign;
      // Left and Right mean start and end of reading, so they swap in a right-to-left paragraph;
      // Center is unaffected.
      if (para.rtl && h != HAlign::Center) h = h == HAlign::Left ? HAlign::Right : HAlign::Left;
      const float w = static_cast<float>(line.width * size);
      float x = h == HAlign::Left ? 0.0f : (h == HAlign::Center ? (alignW - w) * 0.5f : alignW - w);
      const float baseline = top + static_cast<float>((primary.ascender + li * lineEm) * size);
      const float lineTop = baseline - primary.ascender * size, lineBottom = baseline + primary.descender * size;

      // Runs on this line in visual order: reverse every stretch at or above each odd level.
      segments.clear();
      FriBidiLevel maxLevel = 0, minOdd = 127;
      for (uint32_t r = para.run0; r < para.run1; ++r) {
        if (runs[r].end <= line.start || runs[r].start >= line.contentEnd) continue;
        segments.push_back(r);
        maxLevel = std::max(maxLevel, runs[r].level);
        if (runs[r].level & 1) minOdd = std::min(minOdd, runs[r].level);
      }
      // For runs A B C D at levels 0, 1, 2, 1, the pass at level 2 reverses C alone and the pass
      // at level 1 turns B C D into D C B, giving A D C B. With no odd level minOdd stays 127 and
      // the loop does not run.
      for (int lev = maxLevel; lev >= minOdd && lev > 0; --lev) {
        for (size_t i = 0; i < segments.size();) {
          if (runs[segments[i]].level < lev) { ++i; continue; }
          size_t j = i;
          while (j < segments.size() && runs[segments[j]].level >= lev) ++j;
          std::reverse(segments.begin() + static_cast<ptrdiff_t>(i), segments.begin() + static_cast<ptrdiff_t>(j));
          i = j;
        }
      }
      for (uint32_t r : segments) {
        for (uint32_t g = runs[r].g0; g < runs[r].g1; ++g) {
          const Glyph& gl = glyphs[g];
          // A run may span several lines but is shaped only once, so each line picks its own
          // glyphs by cluster. HarfBuzz has already put them in visual order within the run.
          if (gl.cluster < line.start || gl.cluster >= line.contentEnd) continue;
          // Font offsets point up while screen y grows downwards, hence the minus on yOffset.
          pending.push_back({g, x + gl.xOffset * size, baseline - gl.yOffset * size, lineTop, lineBottom, nullptr});
          x += gl.advance * size;
        }
      }
    }

    // Render what the atlas lacks; if the page fills up, start it over once and place this text again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      bool full = false;
      for (Pending& p : pending) {
        const Glyph& gl = glyphs[p.glyph];
        bool glyphFull = false;
        p.slot = atlas.Find(fonts.face(gl.face), gl.face, gl.id, size, &glyphFull);
        full = full || glyphFull;
        // The first pass stops at once, since a restart makes the slots found so far useless. The
        // second goes on, so whatever still fits is drawn.
        if (full && attempt == 0) break;
      }
      if (!full) break;
      if (attempt == 0) atlas.Restart();
      else LogWarn("text", "glyph atlas too small for one text; some glyphs are not drawn");
    }

    // Taken after the glyphs are placed, because the page may have grown taller meanwhile and an
    // earlier height would give wrong uvs.
    const float invW = 1.0f / atlas.width(), invH = 1.0f / atlas.height();
    out.quads.reserve(pending.size());
    for (const Pending& p : pending) {
      const Glyph& gl = glyphs[p.glyph];
      if (gl.id == 0 && !IsInvisible(cps[gl.cluster])) ++out.missingGlyphs;
      if (!p.slot || p.slot->w == 0) continue;
      GlyphQuad q;
      // Positions are rounded to whole pixels so each atlas texel covers one pixel; x keeps its
      // fraction while advancing, so rounding errors do not add up.
      const float gx = std::round(p.x) + static_cast<float>(p.slot->left);
      const float gy = std::round(p.baseline) - static_cast<float>(p.slot->top);
      q.rect = {gx, gy, static_cast<float>(p.slot->w), static_cast<float>(p.slot->h)};
      q.uv = {p.slot->x * invW, p.slot->y * invH, p.slot->w * invW, p.slot->h * invH};
      const uint32_t ci = colorOf[gl.cluster];
      q.color = colors[ci];
      q.colorBottom = q.color;
      // Tagged characters have a colour index above 0 and stay flat.
      if (ci == 0 && style.gradient) {
        // The gradient spans the line, so every glyph of a banner shades alike.
        const float span = std::max(1.0f, p.lineBottom - p.lineTop);
        // For a line from 10 to 40 and a glyph from 16 to 34, the blend runs from 0.2 to 0.8.
        q.color = Lerp(style.color, style.gradientEnd, Clamp01((gy - p.lineTop) / span));
        q.colorBottom = Lerp(style.color, style.gradientEnd, Clamp01((gy + q.rect.h - p.lineTop) / span));
      }
      q.glyph = gl.id;
      q.source = source[gl.cluster];
      out.quads.push_back(q);
    }
    out.width = widest;
    out.height = height;
    out.lines = static_cast<int>(lines.size());
    out.atlas = atlas.texture();
    // Read again because placing the glyphs may have changed the generation. With the value from
    // the top, the entry would look stale on its next use.
    out.atlasGeneration = atlas.generation();
  }

  // A hit needs an equal key and the current atlas generation. A stale entry keeps its place in
  // the table, as its key is unchanged, and only its result is computed again.
  void Layout(const TextStyle& style, std::string_view utf8, float boxW, float boxH, TextLayoutResult& out) {
    ++stats.layouts;
    const uint64_t hash = HashKey(style, utf8, boxW, boxH);
    int32_t idx = Lookup(hash, style, utf8, boxW, boxH);
    if (idx >= 0 && cache[static_cast<size_t>(idx)].result.atlasGeneration == atlas.generation()) {
      CacheEntry& e = cache[static_cast<size_t>(idx)];
      e.stamp = ++clock;
      ++stats.cacheHits;
      CopyResult(e.result, out);
      return;
    }
    if (idx < 0) {
      idx = AllocateEntry();
      CacheEntry& e = cache[static_cast<size_t>(idx)];
      e.hash = hash;
      e.style = style;
      e.text.assign(utf8);
      e.boxW = boxW;
      e.boxH = boxH;
      TableInsert(idx);
    }
    CacheEntry& e = cache[static_cast<size_t>(idx)];
    e.stamp = ++clock;
    Compute(style, utf8, boxW, boxH, e.result);
    CopyResult(e.result, out);
  }
};

TextEngine& TextEngine::Get() {
  static TextEngine engine;
  return engine;
}

TextEngine::TextEngine() : impl_(new Impl) {}
TextEngine::~TextEngine() { delete impl_; }

// With no error pointer it passes initError instead, so EnsureReady sees a non-null pointer and
// tries again after an earlier failure.
bool TextEngine::Init(std::string* error) { return impl_->EnsureReady(error ? error : &impl_->initError); }

bool TextEngine::ready() const { return impl_->fonts.loaded(); }

// Loads the fonts if Init was not called. If that fails, the result has no quads and kNoTexture,
// which Emit ignores.
void TextEngine::Layout(const TextStyle& style, std::string_view utf8, float boxW, float boxH, TextLayoutResult& out) {
  if (!impl_->EnsureReady(nullptr)) {
    out.quads.clear();
    out.width = out.height = 0;
    out.lines = 0;
    out.atlas = kNoTexture;
    return;
  }
  impl_->Layout(style, utf8, boxW, boxH, out);
}

// Moves and fades a finished layout without laying it out again, so animated text keeps hitting
// the cache. The layout must come from the current atlas generation.
void TextEngine::Emit(const TextLayoutResult& layout, Vec2 offset, float alpha, DrawList2D& out) {
  if (layout.atlas == kNoTexture) return;
  for (const GlyphQuad& q : layout.quads) {
    Color top = q.color, bottom = q.colorBottom;
    top.a *= alpha;
    bottom.a *= alpha;
    out.AddQuadGradient({q.rect.x + offset.x, q.rect.y + offset.y, q.rect.w, q.rect.h}, q.uv, top, bottom,
                        layout.atlas, /*alphaOnly=*/true);
  }
}

// Blends the quads into a four-channel image on the CPU, copying coverage texel for pixel. Does
// nothing unless the atlas has one channel and the target four.
void TextEngine::Rasterize(const TextLayoutResult& layout, Vec2 offset, float alpha, Image& target) {
  const TextureEntry* atlas = TextureRegistry::Get().Find(layout.atlas);
  if (!atlas || atlas->image.channels != 1 || target.channels != 4) return;
  const Image& src = atlas->image;
  for (const GlyphQuad& q : layout.quads) {
    // Undoes the division in Compute; rounding recovers the exact texel numbers.
    const int sx = static_cast<int>(std::lround(q.uv.x * src.width));
    const int sy = static_cast<int>(std::lround(q.uv.y * src.height));
    const int w = static_cast<int>(std::lround(q.uv.w * src.width));
    const int h = static_cast<int>(std::lround(q.uv.h * src.height));
    const int dx = static_cast<int>(std::lround(q.rect.x + offset.x));
    const int dy = static_cast<int>(std::lround(q.rect.y + offset.y));
    for (int r = 0; r < h; ++r) {
      const int ty = dy + r;
      // Rows and columns outside the target are skipped one by one, so text may lie partly or
      // wholly beyond its edges.
      if (ty < 0 || ty >= target.height || sy + r >= src.height) continue;
      // Sampled at the middle of the row: for ten rows the first uses 0.05 and the last 0.95.
      const Color c = Lerp(q.color, q.colorBottom, h > 1 ? (r + 0.5f) / h : 0.0f);
      const uint8_t* in = src.Row(sy + r);
      uint8_t* outRow = target.Row(ty);
      for (int col = 0; col < w; ++col) {
        const int tx = dx + col;
        if (tx < 0 || tx >= target.width || sx + col >= src.width) continue;
        const float a = in[sx + col] / 255.0f * c.a * alpha;
        if (a <= 0) continue;
        uint8_t* px = outRow + static_cast<size_t>(tx) * 4;
        const float rgb[3] = {c.r, c.g, c.b};
        // Source-over blending: white at a = 0.5 on a value of 100 gives 50 + 127.5, rounded to
        // 178.
        for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>(std::lround(px[k] * (1 - a) + Clamp01(rgb[k]) * 255 * a));
        px[3] = static_cast<uint8_t>(std::lround(255 * a + px[3] * (1 - a)));
      }
    }
  }
}

TextureId TextEngine::atlasTexture() const { return impl_->atlas.texture(); }

// Does not load the fonts; the list is empty until they are ready.
std::vector<std::string> TextEngine::FontChain(const FontRef& font) const {
  std::vector<std::string> names;
  if (!impl_->fonts.loaded()) return names;
  for (uint16_t f : impl_->fonts.Chain(text::ResolveLanguage(font.language), font.family == "title")) {
    const Face& face = impl_->fonts.face(f);
    names.push_back(face.family + (face.bold ? " Bold" : "") + " (" + face.path + "#" + std::to_string(face.index) + ")");
  }
  return names;
}

uint32_t TextEngine::atlasGeneration() const { return impl_->atlas.generation(); }

TextEngine::Stats TextEngine::stats() const {
  // Layout and hit counts come from Impl, while the atlas figures are read at the moment of the
  // call.
  Stats s = impl_->stats;
  s.glyphsRendered = impl_->atlas.rendered();
  s.atlasWidth = impl_->atlas.width();
  s.atlasHeight = impl_->atlas.height();
  s.atlasGeneration = impl_->atlas.generation();
  return s;
}

void TextEngine::ClearCaches() {
  // Results held by callers are not touched, but their uvs no longer match the atlas, so those
  // texts need a new Layout.
  impl_->ClearCache();
  impl_->atlas.Restart();
}

}  // namespace vg
