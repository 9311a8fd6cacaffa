/*
 * Reads colour tags and UTF-8 for the text engine. MatchTag decides whether a '<' begins a tag and
 * uses TagColor to judge the value; StripColorTags removes what it recognises and copies other
 * bytes as they are. Neither keeps state: the caller passes the number of open colours and must
 * raise or lower it after each Open or Close.
 */
#include "engine/text/markup.h"

#include <string>

#include "engine/text/text.h"

namespace vg {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// The -1 for a non-digit is what lets TagColor reject a value such as "#12G456".
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr Color Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

}  // namespace

// The three names the game's texts use, with the usual web values, so "green" is the deep
// green, "lime" the bright one and "orange" the amber-orange everybody knows.
Color TagColor(std::string_view name, bool* ok) {
  // ok may be null. An unknown name gives white and sets it to false, so callers that must tell
  // white from a failure have to pass it.
  if (ok) *ok = true;
  if (EqualsNoCase(name, "green")) return Rgb(0x00, 0x80, 0x00);
  if (EqualsNoCase(name, "orange")) return Rgb(0xFF, 0xA5, 0x00);
  if (EqualsNoCase(name, "lime")) return Rgb(0x00, 0xFF, 0x00);
  if (!name.empty() && name[0] == '#' && (name.size() == 7 || name.size() == 9)) {
    // Alpha starts at 255, so the seven-character form is opaque.
    int v[4] = {0, 0, 0, 255};
    bool good = true;
    // k steps over digit pairs and k + 1 skips the '#'. For "#FFA500" k is 0, 2 and 4, giving 255,
    // 165 and 0; the nine-character form adds k = 6 for alpha.
    for (size_t k = 0; k + 1 < name.size(); k += 2) {
      int hi = HexDigit(name[k + 1]), lo = HexDigit(name[k + 2]);
      if (hi < 0 || lo < 0) { good = false; break; }
      v[k / 2] = hi * 16 + lo;
    }
    if (good) return {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
  }
  if (ok) *ok = false;
  return Color::White();
}

std::string StripColorTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t depth = 0;
  for (size_t i = 0; i < text.size();) {
    text::Tag t = text::MatchTag(text, i, depth);
    if (t.kind == text::Tag::Open) { ++depth; i += t.length; continue; }
    // MatchTag reports Close only when depth is above zero, so this cannot wrap around.
    if (t.kind == text::Tag::Close) { --depth; i += t.length; continue; }
    out += text[i++];
  }
  return out;
}

namespace text {

// The caller must ensure i < s.size(). The lead byte gives the length and the top bits, and each
// following byte adds six more: C3 A9 gives 3 << 6 | 0x29 = 0xE9. i moves forward on every path,
// so decoding loops end.
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = b(i);
  if (c < 0x80) { ++i; return c; }
  int len = 0;
  uint32_t cp = 0, min = 0;
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
  else { ++i; return 0xFFFD; }
  // A sequence cut off by the end of the text counts as broken, which also keeps the reads below
  // in range.
  if (i + len > s.size()) { ++i; return 0xFFFD; }
  for (int k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // min rejects overlong forms: C0 80 would decode to 0, below 0x80. Surrogates and values past
  // U+10FFFF are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
  i += len;
  return cp;
}

Tag MatchTag(std::string_view s, size_t i, size_t depth) {
  Tag t;
  if (i >= s.size() || s[i] != '<') return t;
  std::string_view rest = s.substr(i);
  if (StartsWithNoCase(rest, "</color>")) {
    if (depth > 0) { t.kind = Tag::Close; t.length = 8; }
    return t;
  }
  constexpr std::string_view kOpen = "<color=";
  if (!StartsWithNoCase(rest, kOpen)) return t;
  // The longest value is "#RRGGBBAA"; a quoted one is two more.
  size_t end = rest.find('>', kOpen.size());
  if (end == std::string_view::npos || end - kOpen.size() > 11) return t;
  std::string_view name = rest.substr(kOpen.size(), end - kOpen.size());
  // Quotes are removed only as a pair; a lone one stays in the name and makes TagColor fail.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  bool ok = false;
  Color c = TagColor(name, &ok);
  if (!ok) return t;
  t.kind = Tag::Open;
  // end counts from the '<', so for "<color=lime>" it is 11 and the tag takes 12 bytes.
  t.length = end + 1;
  t.color = c;
  return t;
}

}  // namespace text
}  // namespace vg
