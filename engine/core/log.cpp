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
  static const char* names[] = {"debug", "info", "warning", "error"};
  std::fprintf(stderr, "velgrim %s [%.*s] %.*s\n", names[static_cast<int>(level)], static_cast<int>(component.size()),
               component.data(), static_cast<int>(message.size()), message.data());
}
}  // namespace vg
