/*
 * Prints log lines at or above a process-wide minimum level to stderr, and turns arbitrary bytes
 * into printable ASCII that fits on such a line.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <string>

namespace vg {
namespace {
LogLevel g_min = LogLevel::Info;
}
void SetLogLevel(LogLevel min) { g_min = min; }
void Log(LogLevel level, std::string_view component, std::string_view message) {
  if (level < g_min) return;
  // Indexed by the LogLevel value, so the order must match the enum: Warn is 2 and prints
  // "warning".
  static const char* names[] = {"debug", "info", "warning", "error"};
  std::fprintf(stderr, "velgrim %s [%.*s] %.*s\n", names[static_cast<int>(level)], static_cast<int>(component.size()),
               component.data(), static_cast<int>(message.size()), message.data());
}

std::string EscapeForLog(std::string_view text, size_t maxBytes) {
  static const char* hex = "0123456789abcdef";
  const std::string_view shown = text.substr(0, maxBytes);
  std::string out;
  out.reserve(shown.size() + 8);
  for (char ch : shown) {
    // Unsigned, so a byte such as 0xe9 gives hex index 14 below instead of a negative one.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out.append("\\\\");
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(ch);
    } else {
      out.append("\\x");
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  if (text.size() > maxBytes) out.append("...");
  return out;
}

}  // namespace vg
