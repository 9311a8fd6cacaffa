// Frames read back for a video: each wanted frame arrives later, in order, with its own
// picture (not a later frame's), and headless only the wanted frames are drawn.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/world.h"
#include "engine/platform/platform.h"
#include "engine/render/frame_stream.h"
#include "engine/render/renderer.h"
#include "engine/scene3d/scene3d.h"

using namespace vg;

namespace {

// Wants every other frame; the camera's clear colour names the frame in its blue channel.
class EveryOtherFrame : public FrameStream {
 public:
  struct Got {
    int64_t tag;
    int width, height;
    int blue;
  };
  std::vector<Got> got;
  int64_t asked = 0;

  int64_t FrameWanted(const World& world) override {
    if (world.time.frameCount % 2 == 0) return -1;
    ++asked;
    return world.time.frameCount;
  }
  void FrameRead(const FramePixels& f) override {
    got.push_back({f.tag, f.width, f.height, f.rgba[(f.height / 2) * f.stride + (f.width / 2) * 4 + 2]});
  }
};

TEST(FrameReadback, WantedFramesArriveInOrderWithTheirOwnPictureAndPendingOnesOnDetach) {
  PlatformOptions o;
  o.headless = true;
  o.width = 64;
  o.height = 48;
  std::string error;
  auto platform = Platform::Create(o, &error);
  ASSERT_TRUE(platform) << error;
  World world;
  Renderer& renderer = platform->Attach(world);
  Camera* cam = world.CreateObject("cam")->AddComponent<Camera>();
  cam->clearMode = ClearMode::SolidColor;

  EveryOtherFrame stream;
  renderer.SetFrameStream(&stream);
  for (int i = 1; i <= 12; ++i) {
    cam->backgroundColor = {0, 0, static_cast<float>(i * 20) / 255.0f, 1};
    world.Step(1.0f / 60);
  }
  // Frames 1, 3, ..., 11 were asked for; the last ones are still on their way.
  ASSERT_EQ(stream.asked, 6);
  EXPECT_LT(stream.got.size(), 6u) << "a read is handed over only frames later, never in the frame that asked";
  renderer.SetFrameStream(nullptr);
  ASSERT_EQ(stream.got.size(), 6u) << "detaching hands over what was pending";
  for (size_t k = 0; k < stream.got.size(); ++k) {
    const auto& g = stream.got[k];
    EXPECT_EQ(g.tag, static_cast<int64_t>(2 * k + 1));
    EXPECT_EQ(g.width, 64);
    EXPECT_EQ(g.height, 48);
    EXPECT_NEAR(g.blue, g.tag * 20, 1) << "frame " << g.tag << " carries its own picture";
  }
  EXPECT_EQ(renderer.stats().framesDrawn, 6) << "headless, only the wanted frames are drawn";

  world.Step(1.0f / 60);
  EXPECT_EQ(stream.got.size(), 6u) << "nothing reaches a stream once it is detached";
}

}  // namespace
