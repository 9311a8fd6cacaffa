#pragma once
// Colour mark-up and UTF-8 decoding shared by the layout and StripColorTags. Internal to engine/text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/math.h"

namespace vg::text {

// Decodes one code point at s[i] and advances i; broken sequences give U+FFFD and skip one byte.
uint32_t DecodeUtf8(std::string_view s, size_t& i);

struct Tag {
  enum Kind { None, Open, Close } kind = None;
  size_t length = 0;  // bytes the tag takes
  Color color;        // for Open
};

// Recognises a colour tag at s[i]. A closing tag only counts when a colour is open (depth > 0);
// anything not exactly a known tag is None and stays literal text.
Tag MatchTag(std::string_view s, size_t i, size_t depth);

}  // namespace vg::text
