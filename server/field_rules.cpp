/*
 * Checks text fields by length and character set, without shared state; Digits and DeviceSecret
 * also convert, giving nullopt on refusal.
 */
#include "server/field_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "server/form.h"

namespace velgrim::server {

bool IsPrintableAscii(std::string_view s) {
  // Space fails too, as do bytes above 0x7F, whether char is signed or not.
  return std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

bool HasControl(std::string_view s) {
  // Uncast, a signed char would turn UTF-8 bytes negative and count them as control.
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::optional<int64_t> Digits(std::string_view s, size_t maxDigits) {
  // Leading zeros count towards maxDigits: with 3, "007" gives 7 but "0007" gives nullopt.
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

bool IsDeviceId(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdBytes && IsPrintableAscii(id) && id.find(';') == std::string_view::npos &&
         id != "Null";
}

bool IsDisplayName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameBytes && IsValidUtf8(name) && Utf8Length(name) <= kMaxNameChars &&
         !HasControl(name) && name.find(';') == std::string_view::npos;
}

bool IsWebAddress(std::string_view a) {
  bool web = a.substr(0, 7) == "http://" || a.substr(0, 8) == "https://";
  return web && a.size() <= kMaxAddressBytes && IsPrintableAscii(a) && a.find(';') == std::string_view::npos;
}

std::optional<std::string> DeviceSecret(std::string_view secret) {
  if (secret.size() < 32 || secret.size() > 128 ||
      !std::all_of(secret.begin(), secret.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  std::string out(secret);
  // Secrets differing only in letter case yield the same string.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace velgrim::server
