#pragma once
// The rival markers of a run: the passing effect the track plays when the run's score passes
// the rival the panel shows (an avatar and a name that pop up over the panel and fade), and a
// record of what the panel showed in the run, for the state dump.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace velgrim {

class TerrainController;

inline constexpr const char* kRivalPassTemplate = "EffectAvatar";

// Registers the effect's template and gives the chain its prototype and the container the
// copies go in (under `runInterface`, over the rival panel's place).
void AttachRivalPassEffect(TerrainController& chain, vg::Object* runInterface);

// What the rival panel showed in the run since the last reset.
struct RivalRecord {
  struct Chase {
    float target = 0;      // the score the panel counted down to
    std::string first;     // the countdown as it first showed for it
    std::string last;      // and as it last showed
  };
  std::vector<Chase> chased;
  struct Pass {
    std::string name;  // as received ("" for the player's own best)
    float score = 0;
    bool ownBest = false;
    bool effectShown = false;
    int64_t frame = 0;  // of the world, when it was passed
  };
  std::vector<Pass> passed;
};
const RivalRecord& RivalsOfTheRun();

// Keeps RivalsOfTheRun() from what the run tells (put on an object of the main scene).
class RivalRecorder : public vg::Component {
 public:
  void Awake() override;

 private:
  void Sample();
};

}  // namespace velgrim
