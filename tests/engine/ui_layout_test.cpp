// Canvas scaling and rect layout (anchors, pivot, offsets, parent scale) at several screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/ui.h"

using namespace vg;
using namespace vg::ui;

namespace {

void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 0.01f) << what;
  EXPECT_NEAR(got.y, want.y, 0.01f) << what;
  EXPECT_NEAR(got.w, want.w, 0.01f) << what;
  EXPECT_NEAR(got.h, want.h, 0.01f) << what;
}

Rect Scaled(Rect r, float s) { return {r.x * s, r.y * s, r.w * s, r.h * s}; }

TEST(UiLayout, AnchorsPivotAndOffsetsFollowTheScreen) {
  // Expected rects in canvas units measured from the top-left (as on screen), per canvas size.
  struct Case {
    Vec2 screen;
    bool expand;
    float match;
    float scale;      // pixels per unit
    Vec2 canvas;      // canvas size in units
    Rect topLeft, fill, bottomRight, inner, pivotAtCentre;
  };
  const Case cases[] = {
      // The reference screen itself.
      {{480, 800}, true, 0, 1, {480, 800},
       {20, 20, 100, 40}, {10, 10, 460, 780}, {420, 740, 50, 50}, {125, 205, 230, 390}, {240, 370, 60, 30}},
      // A tall phone: the width fits, the extra height goes between top and bottom.
      {{1080, 2340}, true, 0, 2.25f, {480, 1040},
       {20, 20, 100, 40}, {10, 10, 460, 1020}, {420, 980, 50, 50}, {125, 265, 230, 510}, {240, 490, 60, 30}},
      // A tablet: the height fits, the extra width goes to the sides.
      {{1536, 2048}, true, 0, 2.56f, {600, 800},
       {20, 20, 100, 40}, {10, 10, 580, 780}, {540, 740, 50, 50}, {155, 205, 290, 390}, {300, 370, 60, 30}},
      // The phone told to match its height: the canvas gets narrower instead.
      {{1080, 2340}, false, 1, 2.925f, {369.2308f, 800},
       {20, 20, 100, 40}, {10, 10, 349.2308f, 780}, {309.2308f, 740, 50, 50}, {97.3077f, 205, 174.6154f, 390},
       {184.6154f, 370, 60, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << " expand " << c.expand);
    Canvas::SetScreenSize(c.screen);
    World world;
    Canvas* canvas = CreateCanvas(world, "Canvas");
    canvas->expand = c.expand;
    canvas->matchWidthOrHeight = c.match;
    Object* root = canvas->gameObject();
    Object* topLeft = CreateRect(root, "TopLeft", Layout::At({20, -20}, {100, 40}, kTopLeft));
    Object* fill = CreateRect(root, "Fill", Layout::Fill(10, 10, 10, 10));
    Object* bottomRight = CreateRect(root, "BottomRight", Layout::At({-10, 10}, {50, 50}, kBottomRight));
    Object* inner = CreateRect(fill, "Inner", {{0.25f, 0.25f}, {0.75f, 0.75f}, {0, 0}, {0, 0}, {0, 0}});
    Object* centre = CreateRect(root, "PivotAtCentre", {kCenter, kCenter, {0, 0}, {0, 0}, {60, 30}});
    canvas->UpdateLayout();

    EXPECT_NEAR(canvas->scale(), c.scale, 1e-4f);
    EXPECT_NEAR(canvas->size().x, c.canvas.x, 0.01f);
    EXPECT_NEAR(canvas->size().y, c.canvas.y, 0.01f);
    ExpectRect(RectOf(topLeft)->screenRect(), Scaled(c.topLeft, c.scale), "top-left");
    ExpectRect(RectOf(fill)->screenRect(), Scaled(c.fill, c.scale), "fill");
    ExpectRect(RectOf(bottomRight)->screenRect(), Scaled(c.bottomRight, c.scale), "bottom-right");
    ExpectRect(RectOf(inner)->screenRect(), Scaled(c.inner, c.scale), "inner");
    ExpectRect(RectOf(centre)->screenRect(), Scaled(c.pivotAtCentre, c.scale), "pivot at centre");
    // The size query agrees with the pass without running one.
    EXPECT_NEAR(RectOf(inner)->size().y, c.inner.h, 0.01f);
  }
  Canvas::SetScreenSize({480, 800});
}

TEST(UiLayout, ScaleAndTurnApplyAroundThePivotAndReachChildren) {
  Canvas::SetScreenSize({480, 800});
  World world;
  Canvas* canvas = CreateCanvas(world, "Canvas");
  Object* box = CreateRect(canvas->gameObject(), "Box", Layout::At({0, 0}, {200, 100}));
  Object* child = CreateRect(box, "Child", Layout::At({0, 0}, {40, 20}, kTopLeft));

  box->transform.localScale = {0.5f, 0.5f, 1};
  canvas->UpdateLayout();
  ExpectRect(RectOf(box)->screenRect(), {190, 375, 100, 50}, "half size about the centre");
  ExpectRect(RectOf(child)->screenRect(), {190, 375, 20, 10}, "child shrinks with it");

  box->transform.localScale = {1, 1, 1};
  box->transform.SetLocalEulerAngles({0, 0, 90});
  canvas->UpdateLayout();
  ExpectRect(RectOf(box)->screenRect(), {190, 300, 100, 200}, "quarter turn");
  // Turned a quarter anticlockwise, the top-left corner ends at the bottom-left.
  ExpectRect(RectOf(child)->screenRect(), {190, 460, 20, 40}, "child turns with it");
}

}  // namespace
