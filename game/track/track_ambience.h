#pragma once
// The sky and fog of the terrain scene the chain runs in: each theme has its own colours.
#include "engine/core/object.h"

namespace velgrim {

class TerrainController;

class TrackAmbience : public vg::Component {
 public:
  TerrainController* chain = nullptr;
  float fogStart = 70;
  float fogEnd = 130;

  void LateUpdate() override;
  // Sets sky and fog for terrain scene `index` of the game's content.
  void Apply(int index);

 private:
  int shown_ = -1;
};

}  // namespace velgrim
