/*
 * Turns URL-encoded text into a map of checked fields, with the UTF-8 and escaping helpers that go
 * with it. ParseForm cuts the body at "&", runs both halves of each pair through Decode, then
 * tests names for plain ASCII and values with IsValidUtf8 before storing them. The first problem
 * ends the parse, so a caller gets either the whole form or nothing.
 */
#include "server/form.h"

#include <algorithm>
#include <cctype>

namespace velgrim::server {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Stops once the output passes maxBytes, so a huge input never grows out by more than one byte
// over the limit. On false, out may hold partial text.
bool Decode(std::string_view in, size_t maxBytes, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must be there: "%4" at the end of the text fails, while "%41" gives 4 * 16 + 1
      // = 65, an "A".
      if (i + 2 >= in.size()) return false;
      int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
    if (out.size() > maxBytes) return false;
  }
  return true;
}

}  // namespace

std::optional<Form> ParseForm(std::string_view body, const FormLimits& limits, std::string* error) {
  Form form;
  std::string name, value;
  auto fail = [&](std::string reason) -> std::optional<Form> {
    if (error) *error = std::move(reason);
    return std::nullopt;
  };
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view pair = body.substr(pos, end - pos);
    pos = end + 1;
    // Empty pairs are skipped: "a=1&&b=2" has two fields, and an empty body gives an empty form.
    if (pair.empty()) {
      if (end == body.size()) break;
      continue;
    }
    size_t eq = pair.find('=');
    std::string_view rawName = pair.substr(0, eq);
    // Only the first "=" splits: "a=b=c" has the value "b=c", and a bare "a" has an empty one.
    std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    // Names end up in refusal texts and logs, so only plain ones pass.
    if (!Decode(rawName, 64, name) || name.empty()) return fail("bad field name");
    for (char c : name) {
      auto u = static_cast<unsigned char>(c);
      if (u < 0x21 || u > 0x7E || c == ';') return fail("bad field name");
    }
    if (!Decode(rawValue, limits.maxValueBytes, value)) {
      // Decoded text is never longer than its raw form, so a raw value within the limit can only
      // have failed on a broken escape.
      return fail(rawValue.size() > limits.maxValueBytes ? "field " + name + " too long"
                                                         : "bad encoding in " + name);
    }
    if (!IsValidUtf8(value)) return fail("field " + name + " is not UTF-8");
    if (form.size() >= limits.maxFields) return fail("too many fields");
    if (!form.emplace(name, value).second) return fail("field " + name + " repeated");
    if (end == body.size()) break;
  }
  return form;
}

std::string_view FormValue(const Form& form, std::string_view name) {
  auto it = form.find(name);
  return it == form.end() ? std::string_view{} : std::string_view(it->second);
}

bool HasField(const Form& form, std::string_view name) { return form.find(name) != form.end(); }

bool IsUrlEncodedType(std::string_view ct) {
  if (ct.empty()) return true;
  std::string lower(ct.substr(0, ct.find(';')));
  lower.erase(std::remove(lower.begin(), lower.end(), ' '), lower.end());
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "application/x-www-form-urlencoded";
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so none of
    // them may lead.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += len;
  }
  return true;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (char c : s) {
    // Bytes of the form 10xxxxxx continue a character, so only the first byte of each one counts.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string UrlEncode(std::string_view s) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // Unsigned, because a negative char would make c >> 4 a negative index.
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  return out;
}

}  // namespace velgrim::server
