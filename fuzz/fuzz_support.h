#pragma once
// What the fuzz targets share: a check that stops the run as a finding, and reading a file of
// the source tree (the real assets serve as the unchanged parts of a fuzzed input).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace fuzz {

// A broken promise of the code under test: libFuzzer keeps the input that led here.
inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// One line, bounded: what every error message of ours promises.
inline void CheckOneLine(std::string_view message, size_t maxBytes, const char* what) {
  Check(message.find('\n') == std::string_view::npos && message.size() <= maxBytes, what);
}

inline std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(VELGRIM_SOURCE_DIR) + "/" + relative, std::ios::binary);
  Check(static_cast<bool>(in), "a source file the target needs is missing");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace fuzz
