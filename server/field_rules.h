#pragma once
// Value rules shared by the score post and the friends service.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velgrim::server {

inline constexpr size_t kMaxIdBytes = 128;
inline constexpr size_t kMaxNameChars = 64;
inline constexpr size_t kMaxNameBytes = 256;
inline constexpr size_t kMaxAddressBytes = 1024;

// Printable ASCII without space.
bool IsPrintableAscii(std::string_view s);
bool HasControl(std::string_view s);
// Digits only, like the game's own integer parser; nullopt on anything else or on overflow.
std::optional<int64_t> Digits(std::string_view s, size_t maxDigits = 12);
// A device identifier of the score post.
bool IsDeviceId(std::string_view id);
// A display name: 1-64 characters of UTF-8 (256 bytes at most), no control characters, no ";".
bool IsDisplayName(std::string_view name);
// An http:// or https:// address of at most 1024 printable ASCII characters without ";".
bool IsWebAddress(std::string_view address);
// The device secret, lower-cased; nullopt unless 32 to 128 hex digits.
std::optional<std::string> DeviceSecret(std::string_view secret);

}  // namespace velgrim::server
