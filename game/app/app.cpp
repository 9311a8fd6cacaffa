#include "game/app/app.h"

#include <cstdio>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/net/web_request.h"

namespace velgrim {

int RunGame(const Options& options) {
  vg::Random::Seed(options.seedGiven ? options.seed : 0x5eed);
  vg::World world;
  world.AddSubsystem<vg::WebClientPump>();
  const float frameTime = 1.0f / 60.0f;
  for (int64_t frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
    world.Step(frameTime);
    if (world.quitRequested()) break;
  }
  return 0;
}

}  // namespace velgrim
