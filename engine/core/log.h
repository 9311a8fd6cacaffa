#pragma once
// One-line diagnostics on stderr. The game itself never shows logs to the player.
#include <string>
#include <string_view>

namespace vg {
enum class LogLevel { Debug, Info, Warn, Error };
void Log(LogLevel level, std::string_view component, std::string_view message);
void SetLogLevel(LogLevel min);
inline void LogInfo(std::string_view c, std::string_view m) { Log(LogLevel::Info, c, m); }
inline void LogWarn(std::string_view c, std::string_view m) { Log(LogLevel::Warn, c, m); }
inline void LogError(std::string_view c, std::string_view m) { Log(LogLevel::Error, c, m); }

// Outside text made safe to put in a one-line message: at most maxBytes of it, printable ASCII
// kept, every other byte (line ends, NUL, UTF-8, escapes) written as \xNN, a backslash as \\,
// and "..." when it was cut.
std::string EscapeForLog(std::string_view text, size_t maxBytes = 80);
}  // namespace vg
