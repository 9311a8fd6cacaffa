// The swipe recogniser: thresholds from the sensitivity setting, one swipe per touch, the
// double tap, and what a stopped clock does to a held touch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "game/runner/swipe_recognizer.h"

namespace velgrim {
namespace {

struct Recorder : SwipeReceiver {
  std::vector<std::string> calls;
  void MoveLeft(bool more) override { calls.push_back(std::string("left") + (more ? "+" : "")); }
  void MoveRight(bool more) override { calls.push_back(std::string("right") + (more ? "+" : "")); }
  void MoveUp(bool more) override { calls.push_back(std::string("up") + (more ? "+" : "")); }
  void MoveDown(bool more) override { calls.push_back(std::string("down") + (more ? "+" : "")); }
  void UseSkis() override { calls.push_back("skis"); }
};

struct SwipeFixture : ::testing::Test {
  vg::World world;
  Recorder rec;
  SwipeRecognizer* swipe = nullptr;
  void SetUp() override {
    swipe = world.CreateObject("PlayArea")->AddComponent<SwipeRecognizer>();
    swipe->receiver = &rec;
    world.Step(1.0f / 60);
  }
};

TEST(SwipeSensitivity, OffsetsAndThresholds) {
  struct Case { int sensitivity; int offset; float threshold; };
  const Case cases[] = {{60, -2, 48}, {100, -10, 40}, {0, 10, 60}, {55, -1, 49}, {45, 1, 51}, {50, 0, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(SensitivityOffset(c.sensitivity), c.offset) << c.sensitivity;
    vg::World world;
    auto* s = world.CreateObject("a")->AddComponent<SwipeRecognizer>();
    s->RememberOrigin();
    s->UpdateValueSensitivity(c.sensitivity);
    EXPECT_FLOAT_EQ(s->minSwipeDistX, c.threshold) << c.sensitivity;
    EXPECT_FLOAT_EQ(s->minSwipeDistY, c.threshold) << c.sensitivity;
    // Applying it again starts from the remembered base, not from the last result.
    s->UpdateValueSensitivity(c.sensitivity);
    EXPECT_FLOAT_EQ(s->minSwipeDistX, c.threshold) << c.sensitivity;
  }
}

TEST_F(SwipeFixture, ThresholdScalesWithTheScreenAndMustBeExceeded) {
  swipe->RememberOrigin();
  swipe->UpdateValueSensitivity(60);  // 48 reference pixels
  swipe->screenSize = {960, 1600};    // twice the reference: 96 real pixels
  swipe->InputButtonDown({500, 500});
  swipe->InputButtonStay({500 + 96, 500});  // not beyond the threshold
  swipe->InputButtonStay({500, 500 - 96});
  EXPECT_TRUE(rec.calls.empty());
  swipe->InputButtonStay({500, 500 - 97});  // y grows upwards: this is down
  ASSERT_EQ(rec.calls, (std::vector<std::string>{"down+"}));
}

TEST_F(SwipeFixture, DominantAxisDecidesAndOneSwipeCountsPerTouch) {
  swipe->InputButtonDown({100, 100});
  swipe->InputButtonStay({100 - 60, 100 + 55});  // horizontal dominates: left
  swipe->InputButtonStay({100 + 200, 100});       // same touch: ignored
  swipe->InputButtonUp();
  swipe->InputButtonDown({300, 300});
  swipe->InputButtonStay({310, 300 + 51});         // vertical dominates: up
  // A second finger re-arms before the first is lifted: its swipe is not a first one.
  swipe->InputButtonDown({100, 600});
  swipe->InputButtonStay({100 + 51, 600});
  swipe->InputButtonUp();
  swipe->InputButtonDown({200, 200});
  swipe->InputButtonStay({200, 200});  // no movement: nothing
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"left+", "up+", "right"}));
}

TEST_F(SwipeFixture, DoubleTapWithinRadiusAndTimePutsOnTheBoard) {
  swipe->InputButtonDown({200, 200});
  swipe->InputButtonUp();
  world.Step(0.1f);
  swipe->InputButtonDown({205, 205});  // 7 pixels away, 0.1 s later
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"skis"}));
  EXPECT_TRUE(swipe->armed());  // the second press still arms a swipe
  swipe->InputButtonStay({205, 205 + 60});
  EXPECT_EQ(rec.calls.back(), "up+");
  swipe->InputButtonUp();
  // A third press at the same place is a fresh first tap (the pair was used up).
  swipe->InputButtonDown({205, 205});
  swipe->InputButtonUp();
  EXPECT_EQ(rec.calls.size(), 2u);
  // Too late: the remembered tap is cleared after 0.25 s.
  for (int i = 0; i < 20; ++i) world.Step(1.0f / 60);
  swipe->InputButtonDown({205, 205});
  EXPECT_EQ(rec.calls.size(), 2u);
  swipe->InputButtonUp();
  // Too far: 10 reference pixels or more apart.
  world.Step(0.05f);
  swipe->InputButtonDown({215, 205});
  EXPECT_EQ(rec.calls.size(), 2u);
}

TEST_F(SwipeFixture, StoppedClockCancelsAHeldTouch) {
  swipe->InputButtonDown({100, 100});
  world.time.timeScale = 0;
  world.Step(1.0f / 60);
  EXPECT_FALSE(swipe->armed());
  swipe->InputButtonStay({300, 100});
  EXPECT_TRUE(rec.calls.empty());
}

}  // namespace
}  // namespace velgrim
