// The camera's follow and height dip, the chaser's delayed copy, and the coin magnet.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/runner/camera_controller.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/follow_math.h"
#include "game/runner/hero_controller.h"
#include "game/runner/move_to_magnet.h"
#include "game/state/modules.h"
#include "game/track/item_kinds.h"

namespace velgrim {
namespace {

constexpr float kFrame = 1.0f / 60;

TEST(SmoothDamp, ReachesTheTargetWithoutOvershoot) {
  vg::Vec3 pos{0, 0, 0}, vel{};
  const vg::Vec3 target{10, 0, 0};
  float last = 0;
  for (int i = 0; i < 120; ++i) {
    pos = SmoothDamp(pos, target, vel, 0.25f, kFrame);
    EXPECT_LE(pos.x, 10.0f);
    EXPECT_GE(pos.x, last);
    last = pos.x;
  }
  EXPECT_NEAR(pos.x, 10, 1e-3);
  // Half the smoothing time gets most of the way; a long time lags behind.
  vg::Vec3 a{}, va{}, b{}, vb{};
  for (int i = 0; i < 15; ++i) {
    a = SmoothDamp(a, target, va, 0.25f, kFrame);
    b = SmoothDamp(b, target, vb, 1.0f, kFrame);
  }
  EXPECT_GT(a.x, 5);
  EXPECT_LT(b.x, 3);
}

struct CameraFixture : ::testing::Test {
  vg::World world;
  vg::Object* hero = nullptr;
  CameraController* cam = nullptr;
  void SetUp() override {
    Modules::ResetToInitialValues();
    Modules::statusGame = StatusGame::play;
    hero = world.CreateObject("Hero");
    Modules::mainCharacter = hero;
    cam = world.CreateObject("MainCamera")->AddComponent<CameraController>();
    cam->originPoint = {0, 6, -9};
    cam->originAngle = {18, 0, 0};
    for (int i = 0; i < 10; ++i) world.Step(kFrame);  // no menu animator: follows at once
  }
};

TEST_F(CameraFixture, FollowsTheHeroWithItsOffset) {
  ASSERT_TRUE(cam->following());
  EXPECT_EQ(cam->objectFollow(), hero);
  hero->transform.SetPosition({5, 0, 0});
  for (int i = 0; i < 120; ++i) world.Step(kFrame);
  const vg::Vec3 p = cam->transform().position();
  EXPECT_NEAR(p.x, 5, 1e-2);
  EXPECT_NEAR(p.y, 6, 1e-2);
  EXPECT_NEAR(p.z, -9, 1e-2);
  EXPECT_NEAR(cam->transform().eulerAngles().x, 18, 0.1);
}

TEST_F(CameraFixture, DipsUnderARoofAndInTheUndergroundButNotWhileClimbing) {
  struct Case { float heroY; bool overhead; bool climbing; float offsetY; };
  const Case cases[] = {
      {0, false, false, 6},                   // open sky: no dip
      {0, true, false, 6 - 1.0f / 2.5f},      // under a roof at street level (reference -1)
      {-10, true, false, 6 - 10.7f / 2.5f},   // underground: reference -20.7
      {0, true, true, 6},                     // a climb power-up never dips
      {20, true, false, 6},                   // 15 or more above the reference: left alone
  };
  for (const Case& c : cases) {
    hero->transform.SetPosition({0, c.heroY, 0});
    Modules::allowUseHoverbike = !c.overhead;
    Modules::useRocket = c.climbing;
    EXPECT_NEAR(cam->FollowOffset().y, c.offsetY, 1e-4) << c.heroY;
  }
}

TEST_F(CameraFixture, FixedPoseHoldsThenFollowsAgain) {
  for (int i = 0; i < 120; ++i) world.Step(kFrame);  // settled behind the hero
  cam->SetPointAngle({0, 19.5f, -5.5f}, {25, 0, 0}, 1.0f, 1);
  world.Step(kFrame);
  EXPECT_FALSE(cam->allowFollow());
  EXPECT_NEAR(cam->transform().position().y, 19.5f, 1e-4);
  for (int i = 0; i < 70; ++i) world.Step(kFrame);
  EXPECT_TRUE(cam->allowFollow());
  EXPECT_LT(cam->transform().position().y, 19.5f);
}

TEST(Chaser, CopiesTheHeroTenStepsLate) {
  Modules::ResetToInitialValues();
  Modules::statusGame = StatusGame::play;
  vg::World world;
  vg::Object* heroObj = world.CreateObject("Hero");
  auto* hero = heroObj->AddComponent<HeroController>();
  hero->statusHero = StatusHero::run;
  Modules::mainCharacter = heroObj;
  vg::Object* e = world.CreateObject("Chaser");
  world.CreateObject("Body", e);
  auto* chaser = e->AddComponent<EnemyController>();
  chaser->ReStart(false);
  for (int i = 0; i < 20; ++i) world.Step(0.02f);  // one physics step a frame
  heroObj->transform.SetPosition({5, 2, 0});
  hero->statusHero = StatusHero::jump;
  int steps = 0;
  while (chaser->pointNewEnemy().x < 2.5f && steps < 40) {
    world.Step(0.02f);
    ++steps;
  }
  EXPECT_EQ(steps, chaser->timeDelayFollow);
  EXPECT_FLOAT_EQ(chaser->pointNewEnemy().y, 2);
  EXPECT_EQ(chaser->mesRunAniNow(), StatusHero::jump);
  EXPECT_FLOAT_EQ(chaser->pointNewEnemy().z, chaser->pointZNear) << "its own depth";
  // At game over it heads for the lane the hero came from.
  Modules::statusGame = StatusGame::over;
  heroObj->transform.SetPosition({-5, 0, 0});
  for (int i = 0; i < 12; ++i) world.Step(0.02f);
  EXPECT_FLOAT_EQ(chaser->pointNewEnemy().x, hero->GetOldPoint().x);
}

struct MagnetFixture : ::testing::Test {
  vg::World world;
  vg::Object* hero = nullptr;
  void SetUp() override {
    Modules::ResetToInitialValues();
    Modules::statusGame = StatusGame::play;
    vg::PhysicsWorld::Of(world);
    hero = world.CreateObject("Hero");
    hero->transform.localPosition = {0, 1, 0};
    Modules::mainCharacter = hero;
  }
  vg::Object* Coin(vg::Vec3 at) {
    vg::Object* c = world.CreateObject("Coin");
    c->transform.localPosition = at;
    auto* col = c->AddComponent<vg::SphereCollider>();
    col->isTrigger = true;
    c->AddComponent<ItemInformation>()->typeItem = TypeItems::coin;
    world.CreateObject("Mesh", c);
    return c;
  }
  MagnetController* Puller(TypeMagnet type) {
    vg::Object* m = world.CreateObject("Magnet", hero);
    auto* mc = m->AddComponent<MagnetController>();
    mc->typeMagnet = type;
    mc->speedMove = 0.5f;
    mc->radiusEnd = 0.3f;
    return mc;
  }
};

TEST_F(MagnetFixture, MagnetPullsCoinsInRangeAndCountsThemOnce) {
  Modules::useMagnet = true;
  Puller(TypeMagnet::magnet);
  vg::Object* near = Coin({4, 1, 5});
  vg::Object* far = Coin({0, 1, 30});
  world.Step(0.02f);
  ASSERT_TRUE(MoveToMagnet::Pulling(*near));
  EXPECT_FALSE(MoveToMagnet::Pulling(*far));
  EXPECT_FALSE(near->GetComponent<vg::Collider>()->enabled()) << "never collected by touch";
  for (int i = 0; i < 60; ++i) world.Step(0.02f);
  EXPECT_EQ(Modules::coinPlayer, 1);
  EXPECT_FALSE(near->activeSelf());
  EXPECT_FALSE(MoveToMagnet::Pulling(*near));
  // Shown again by its segment, the same coin can be pulled again.
  near->SetActive(true);
  near->transform.SetPosition({2, 1, 4});
  for (int i = 0; i < 60; ++i) world.Step(0.02f);
  EXPECT_EQ(Modules::coinPlayer, 2);
}

TEST_F(MagnetFixture, SneakersSaveOnlyCoinsThatPassedUnderInTheLane) {
  Puller(TypeMagnet::sneaker);
  vg::Object* behindLow = Coin({0, 0, -2});
  vg::Object* ahead = Coin({0, 0, 3});
  vg::Object* otherLane = Coin({5, 0, -2});
  world.Step(0.02f);
  EXPECT_TRUE(MoveToMagnet::Pulling(*behindLow));
  EXPECT_FALSE(MoveToMagnet::Pulling(*ahead));
  EXPECT_FALSE(MoveToMagnet::Pulling(*otherLane));
  // With the magnet on as well, only the magnet pulls.
  Modules::useMagnet = true;
  vg::Object* another = Coin({0, 0, -3});
  for (int i = 0; i < 10; ++i) world.Step(0.02f);
  EXPECT_FALSE(MoveToMagnet::Pulling(*another));
}

TEST_F(MagnetFixture, GameOverSendsFlyingCoinsBackUncounted) {
  Modules::useMagnet = true;
  Puller(TypeMagnet::magnet);
  vg::Object* coin = Coin({0, 1, 8});
  vg::Object* segment = world.CreateObject("Segment");
  coin->SetParent(segment, true);
  world.Step(0.02f);
  ASSERT_TRUE(MoveToMagnet::Pulling(*coin));
  EXPECT_EQ(coin->parent(), nullptr);
  Modules::statusGame = StatusGame::over;
  world.Step(0.02f);
  world.Step(0.02f);
  EXPECT_EQ(coin->parent(), segment);
  EXPECT_EQ(Modules::coinPlayer, 0);
  EXPECT_TRUE(coin->GetComponent<vg::Collider>()->enabled());
}

// A pull ends when its coin is hidden in flight or its target goes: the coin goes back to its
// segment and never flies again towards a target that may be gone (a sky coin cleared with
// the sky lane mid-pull, shown again in a later flight after the hero was rebuilt).
TEST_F(MagnetFixture, APullEndsWhenItsCoinIsHiddenOrItsTargetGoes) {
  for (bool hiddenFirst : {true, false}) {
    SCOPED_TRACE(hiddenFirst ? "coin hidden in flight, then the hero rebuilt" : "hero rebuilt while the coin flies");
    Modules::useMagnet = true;
    Puller(TypeMagnet::magnet);
    vg::Object* segment = world.CreateObject("Segment");
    vg::Object* coin = Coin({0, 1, 8});
    coin->SetParent(segment, true);
    world.Step(0.02f);
    ASSERT_TRUE(MoveToMagnet::Pulling(*coin));
    if (hiddenFirst) {
      coin->SetActive(false);
      EXPECT_FALSE(MoveToMagnet::Pulling(*coin));
      EXPECT_EQ(coin->parent(), segment);
      EXPECT_TRUE(coin->GetComponent<vg::Collider>()->enabled());
    }
    // The hero and the magnet on it go; the next frame frees them.
    world.Destroy(hero);
    world.Step(0.02f);
    hero = world.CreateObject("Hero");
    Modules::mainCharacter = hero;
    EXPECT_FALSE(MoveToMagnet::Pulling(*coin));
    EXPECT_EQ(coin->parent(), segment);
    // Shown again, it stays where it is shown and is not counted.
    coin->SetActive(true);
    coin->transform.SetPosition({0, 40, 40});
    for (int i = 0; i < 5; ++i) world.Step(0.02f);
    EXPECT_FALSE(MoveToMagnet::Pulling(*coin));
    EXPECT_EQ(coin->transform.position(), (vg::Vec3{0, 40, 40}));
    EXPECT_EQ(Modules::coinPlayer, 0);
    world.Destroy(segment);
  }
}

}  // namespace
}  // namespace velgrim
