// The widget gallery renders with no display at all (EGL surfaceless) and writes its picture.
#include <gtest/gtest.h>

#include "engine/render/image.h"
#include "scenario/run_program.h"

TEST(GalleryScenario, ScreenshotWithoutDisplay) {
  scenario::TempDir dir;
  std::string png = dir.file("g.png");
  // No DISPLAY and no SDL video driver: the headless path must not need either.
  auto r = scenario::RunProgram("velgrim",
                                {"--headless", "--data-dir", dir.str(), "--scene", "Gallery", "--screenshot", png,
                                 "--at-frame", "5", "--frames", "6"},
                                "-u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  vg::Image img = vg::LoadImageFile(png);
  ASSERT_EQ(img.width, 480);
  ASSERT_EQ(img.height, 800);
  // Not a blank frame: the title bar and the page background differ.
  const uint8_t* top = img.Row(20) + 20 * 4;
  const uint8_t* mid = img.Row(400) + 240 * 4;
  EXPECT_NE(std::vector<uint8_t>(top, top + 3), std::vector<uint8_t>(mid, mid + 3));
}

TEST(GalleryScenario, UnknownSceneIsAClearError) {
  scenario::TempDir dir;
  auto r = scenario::RunProgram("velgrim", {"--headless", "--data-dir", dir.str(), "--scene", "Nope", "--frames", "1"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.out.find("no scene named 'Nope'"), std::string::npos) << r.out;
}
