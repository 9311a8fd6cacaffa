// The run's look: the bend drifts only while a run plays and stays inside its bounds, the
// world is flat with bending off (switched at once), the flight's fog closes in with height,
// the sky stops at the lowest effect level, fence lamps cycle, and the blob shadow lies on
// the ground below the hero.
#include <gtest/gtest.h>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/render_settings.h"
#include "game/core/game_events.h"
#include "game/runner/world_ambience.h"
#include "game/state/modules.h"
#include "game/track/track_ambience.h"

namespace velgrim {
namespace {

// Seconds per step: 50 steps make one simulated second.
constexpr float kStep = 0.02f;

// Modules and RenderSettings are global, so both are reset before and after each test; otherwise a
// bend, fog or game state would leak into the next one. The fixed seed makes the random drift and
// lamp times repeatable.
struct AmbienceTest : ::testing::Test {
  vg::World world;
  void SetUp() override {
    Modules::ResetToInitialValues();
    vg::Random::Seed(5);
    vg::RenderSettings::Get() = {};
  }
  void TearDown() override {
    vg::RenderSettings::Get() = {};
    Modules::ResetToInitialValues();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Step(kStep);
  }
  // Refers to the live settings, so a test that compares with an earlier moment has to take a
  // copy, as start and frozen do.
  const vg::BendParams& Bend() const { return vg::RenderSettings::Get().bend; }
};

TEST_F(AmbienceTest, TheBendDriftsInsideItsBoundsOnlyWhileARunPlays) {
  Modules::statusGame = StatusGame::play;
  Modules::speedGame = 1.5f;
  auto* curved = world.CreateObject("CurvedWorld")->AddComponent<CurvedController>();
  Steps(1);
  const vg::BendParams start = Bend();
  bool moved = false, hitBound = false;
  // 20000 steps of 0.02 s are 400 simulated seconds, long enough for the drift to reach a bound.
  for (int i = 0; i < 20000; ++i) {
    Steps(1);
    const vg::BendParams& b = Bend();
    ASSERT_GE(b.horizontal, curved->minXBend);
    ASSERT_LE(b.horizontal, curved->maxXBend);
    ASSERT_GE(b.vertical, curved->minYBend);
    ASSERT_LE(b.vertical, curved->maxYBend);
    ASSERT_GE(b.horizontalBias, curved->minXBias);
    ASSERT_LE(b.horizontalBias, curved->maxXBias);
    ASSERT_GE(b.verticalBias, curved->minYBias);
    ASSERT_LE(b.verticalBias, curved->maxYBias);
    moved = moved || !(b == start);
    // Compared exactly on purpose: a value has to land on the bound itself, so turning just short
    // of it or overshooting it would not count.
    hitBound = hitBound || b.horizontal == curved->maxXBend || b.horizontal == curved->minXBend ||
               b.vertical == curved->maxYBend || b.vertical == curved->minYBend;
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(hitBound) << "a value meets its bound and turns";

  // Paused menus, flights and the bonus transitions freeze it.
  for (StatusGame s : {StatusGame::menu, StatusGame::flyScene, StatusGame::bonusEffect, StatusGame::over}) {
    Modules::statusGame = s;
    // Copied after the state changes and before any step, so even the first step in the new state
    // must leave the bend alone.
    const vg::BendParams frozen = Bend();
    Steps(50);
    EXPECT_TRUE(Bend() == frozen) << static_cast<int>(s);
  }
}

TEST_F(AmbienceTest, WithBendingOffTheWorldIsFlatAndTheSettingSwitchesAtOnce) {
  Modules::statusGame = StatusGame::play;
  Modules::curvedWorld = 0;
  vg::Object* holder = world.CreateObject("CurvedWorld");
  holder->AddComponent<CurvedController>();
  auto* ambience = world.CreateObject("Main Camera")->AddComponent<TrackAmbience>();
  ambience->curvedWorld = holder;
  Steps(200);
  EXPECT_FALSE(holder->activeSelf());
  EXPECT_TRUE(Bend() == vg::BendParams{}) << "never bends";

  // No step runs between the event and the checks, so the handler itself must switch the holder
  // and write the bend. Waiting for the next update would fail here, in both directions.
  Modules::curvedWorld = 1;
  world.events().Publish(events::CurvedWorldChanged{});
  EXPECT_TRUE(holder->activeSelf());
  EXPECT_FALSE(Bend() == vg::BendParams{});
  Modules::curvedWorld = 0;
  world.events().Publish(events::CurvedWorldChanged{});
  EXPECT_TRUE(Bend() == vg::BendParams{}) << "flat at once";
}

TEST_F(AmbienceTest, TheFlightsFogClosesInWithHeightAndResets) {
  auto material = vg::Material::Create();
  vg::Object* hero = world.CreateObject("Hero");
  Modules::mainCharacter = hero;
  Modules::statusGame = StatusGame::flyScene;
  auto* fog = world.CreateObject("Main Camera")->AddComponent<ChangeHeightFog>();
  fog->matBGFakeCity = material;
  struct Case { float y; float start, end, alpha; };
  // Start, end and alpha scale with 1 - y/50: at height 25 the start goes from 70 to 35, the end
  // from 130 to 65 and alpha to 0.5. From 50 up, start and alpha stay at 0 while the end is held
  // at 30.
  const Case cases[] = {{0, 70, 130, 1}, {25, 35, 65, 0.5f}, {50, 0, 30, 0}, {100, 0, 30, 0}};
  for (const Case& c : cases) {
    hero->transform.SetPosition({0, c.y, 0});
    Steps(1);
    EXPECT_FLOAT_EQ(vg::RenderSettings::Get().fog.start, c.start) << c.y;
    EXPECT_FLOAT_EQ(vg::RenderSettings::Get().fog.end, c.end) << c.y;
    EXPECT_FLOAT_EQ(material->color.a, c.alpha) << c.y;
  }
  Modules::statusGame = StatusGame::play;  // only during the flight
  // Height 10 would give a start of 56 during a flight; the 0 left from the last case shows that
  // nothing was written.
  hero->transform.SetPosition({0, 10, 0});
  Steps(1);
  EXPECT_FLOAT_EQ(vg::RenderSettings::Get().fog.start, 0);
  // Works outside the flight and without a step, putting back the values for height 0.
  fog->ResetValue();
  EXPECT_FLOAT_EQ(vg::RenderSettings::Get().fog.start, 70);
  EXPECT_FLOAT_EQ(vg::RenderSettings::Get().fog.end, 130);
  EXPECT_FLOAT_EQ(material->color.a, 1);
}

TEST_F(AmbienceTest, TheSkyStopsTurningAtTheLowestEffectLevel) {
  world.CreateObject("Sky")->AddComponent<RotateSkyBox>()->speed = 2;
  Steps(50);
  const float turned = vg::RenderSettings::Get().sky.rotation;
  // Speed times time: 2 * 50 * 0.02 = 2. One step turns 0.04, so the tolerance allows for a single
  // step more or less.
  EXPECT_NEAR(turned, 2 * 50 * kStep, 0.05f);
  Modules::reducedEffect = 2;
  Steps(50);
  EXPECT_FLOAT_EQ(vg::RenderSettings::Get().sky.rotation, turned);
}

TEST_F(AmbienceTest, FenceLampsCycleRedGreenYellowAndSkipYellowWithoutIt) {
  auto* lamps = world.CreateObject("FenceLights");
  auto* lights = lamps->AddComponent<ChangeLightFence>();
  lights->lightRed = FenceLights().red;
  lights->lightGreen = FenceLights().green;
  lights->lightYellow = FenceLights().yellow;
  // Switched off and on once the three lamps are assigned, so the enabling that counts finds them
  // all. The lit index is 0 for red, 1 for green and 2 for yellow.
  lamps->SetActive(false);
  lamps->SetActive(true);
  EXPECT_EQ(lights->lit(), 0);
  std::vector<int> seen;
  // Four changes at most 10 s apart fit in 40 s, which is the limit at 60 steps a second; the loop
  // ends as soon as the fourth is seen.
  for (int i = 0; i < 60 * 40 && seen.size() < 4; ++i) {
    const int before = lights->lit();
    world.Step(1.0f / 60);
    if (lights->lit() != before) seen.push_back(lights->lit());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1})) << "each change 5 to 10 s apart";
  lights->lightYellow = nullptr;
  // The cycle above stopped on green (1), so the next would be yellow (2); with no yellow it goes
  // straight to red (0).
  lights->Change();  // green, without a yellow
  EXPECT_EQ(lights->lit(), 0);
}

TEST_F(AmbienceTest, TheShadowLiesOnTheGroundBelowAndHidesOnTheWayToTheBonusRoad) {
  vg::PhysicsWorld::Of(world);
  vg::Object* roof = world.CreateObject("Roof");
  roof->layer = vg::Layers::kTerrain;
  roof->transform.localPosition = {0, 5, 10};
  // Centred at height 5 and 1 thick, the roof has its top at 5.5; the expected 5.6 leaves the
  // shadow 0.1 above the surface. It reaches from 8 to 12 along z, so the hero at 40 is well past
  // it.
  roof->AddComponent<vg::BoxCollider>()->size = {4, 1, 4};
  vg::Object* hero = world.CreateObject("Hero");
  ShadowFixed* fixed = AttachGroundShadow(hero, 1, 1.2f);
  hero->transform.SetPosition({0, 6, 10});
  Steps(2);
  EXPECT_TRUE(fixed->shown());
  EXPECT_NEAR(fixed->groundHeight(), 5.6f, 0.01f) << "on the roof's top";
  hero->transform.SetPosition({0, 6, 40});
  Steps(1);
  EXPECT_FALSE(fixed->shown()) << "nothing below";
  // Over the roof again, so only the game state can hide the shadow in the next check.
  hero->transform.SetPosition({0, 6, 10});
  Modules::statusGame = StatusGame::bonusEffect;
  Steps(1);
  EXPECT_FALSE(fixed->shown());
  Modules::statusGame = StatusGame::play;
  Steps(1);
  EXPECT_TRUE(fixed->shown());
  // The state is play and the roof is below, so the shadow would show; switching it off has to
  // outlast the next update.
  fixed->SetActiveShadow(false);
  Steps(1);
  EXPECT_FALSE(fixed->shown());
}

}  // namespace
}  // namespace velgrim
