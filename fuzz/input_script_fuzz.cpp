// Timed input scripts (--script): any text gives a script whose lines are in frame order and on
// the screen, or one bounded error line naming the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input/input_script.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vg::InputScript script;
  std::string error;
  if (!vg::ParseInputScript(text, script, error)) {
    fuzz::Check(error.rfind("line ", 0) == 0, "an error names its line");
    // Two quoted pieces of at most 80 bytes, each byte escaped to at most 4, plus the words.
    fuzz::CheckOneLine(error, 1000, "an error is one bounded line");
    for (unsigned char c : error) fuzz::Check(c >= 0x20 && c < 0x7f, "an error is printable text");
    fuzz::Check(script.lines.empty(), "a failed parse keeps no lines");
    return 0;
  }
  fuzz::Check(error.empty(), "a good script has no error");
  int64_t frame = 0;
  for (const vg::ScriptLine& line : script.lines) {
    fuzz::Check(line.frame >= frame && line.frame >= 1 && line.frame <= 1'000'000'000, "frames in order and range");
    frame = line.frame;
    fuzz::Check(line.position.x >= 0 && line.position.x <= 480 && line.position.y >= 0 && line.position.y <= 800,
                "points on the reference screen");
    fuzz::Check(line.lineNumber >= 1, "lines are numbered from 1");
  }
  return 0;
}
