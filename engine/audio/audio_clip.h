#pragma once
// PCM sound data shared by sources and the mixer. Clips are immutable once made, so the
// audio thread can read them while the game holds them by shared pointer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vg {

struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 1;            // 1 mono, 2 stereo (interleaved L R)
  std::vector<float> samples;  // -1..1
  bool loopHint = false;       // made to loop seamlessly (music)

  int64_t frameCount() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
  double length() const { return sampleRate > 0 ? static_cast<double>(frameCount()) / sampleRate : 0.0; }
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace vg
