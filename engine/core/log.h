#pragma once
// One-line diagnostics on stderr. The game itself never shows logs to the player.
#include <string_view>

namespace vg {
enum class LogLevel { Debug, Info, Warn, Error };
void Log(LogLevel level, std::string_view component, std::string_view message);
void SetLogLevel(LogLevel min);
inline void LogInfo(std::string_view c, std::string_view m) { Log(LogLevel::Info, c, m); }
inline void LogWarn(std::string_view c, std::string_view m) { Log(LogLevel::Warn, c, m); }
inline void LogError(std::string_view c, std::string_view m) { Log(LogLevel::Error, c, m); }
}  // namespace vg
