// Sound recipes: any text gives a finite clip at the asked peak, or one error line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/audio/synth.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  // The lowest rate the synthesiser takes keeps each input quick; the code paths are the same.
  vg::AudioClipPtr clip = vg::SynthesizeClip(text, "fuzz", error, 8000);
  if (!clip) {
    fuzz::Check(!error.empty(), "a refused recipe says why");
    fuzz::CheckOneLine(error, 600, "an error is one bounded line");
    return 0;
  }
  float peak = 0;
  for (float v : clip->samples) {
    fuzz::Check(std::isfinite(v), "samples are finite");
    peak = std::fmax(peak, std::fabs(v));
  }
  fuzz::Check(peak > 0 && peak <= 1.0001f, "a clip is scaled to its peak");
  return 0;
}
