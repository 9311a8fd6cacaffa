// Barriers: when they show, how oncoming vehicles move, and the horn and lights decided once
// per pass.
#include <gtest/gtest.h>

#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio.h"
#include "game/state/modules.h"
#include "track_fixture.h"

namespace velgrim {
namespace {

// Places barriers along z, applies their start rules by calling CallStart directly, and then lets
// world steps move them. The outcome depends on static Modules state such as the game status, the
// flight flags, the speed and the hero, so each test sets what it needs before the call or step
// that reads it. Many distances are measured to a barrier's near end, which lies half its length
// in front of its position. A new CallStart opens a new pass, and the horn test uses this to have
// the same barrier decide again.
class Barriers : public TrackTest {
 protected:
  // The position is the middle of the barrier, so Make(130, 20) has its near end at 120. The
  // default of 100 percent keeps chance out of tests that are about something else.
  BarrierController* Make(float z, float length = 2, int percent = 100) {
    vg::Object* o = world->CreateObject("Barrier");
    o->transform.localPosition = {0, 0, z};
    auto* b = o->AddComponent<BarrierController>();
    b->lengthBarrier = length;
    b->percentShow = percent;
    b->listLights = world->CreateObject("Lights", o);
    return b;
  }
  // Barriers from Make stand at x 0, so a hero at x 0 is in their lane and one at x 5 is not.
  vg::Object* Hero(float x) {
    vg::Object* hero = world->CreateObject("Hero");
    hero->transform.localPosition = {x, 0, 0};
    Modules::mainCharacter = hero;
    return hero;
  }
};

TEST_F(Barriers, StartRulesByTutorialStatusAndFlight) {
  struct Case {
    const char* what;
    std::string guide;
    StatusGame status;
    bool useBonus, rocket, cable;
    float z, length;
    bool shown;
  };
  // The limit of 30 itself still hides: length 2 at 31 has its near end at 30 and is hidden, at 32
  // it is at 31 and shows. The long one at 40 reaches in to 40 - 11 = 29. In flight, length 3 is
  // hidden and 3.5 stays.
  const Case cases[] = {
      {"playing", "NO", StatusGame::play, false, false, false, 10, 2, true},
      {"tutorial hides all", "YES", StatusGame::play, false, false, false, 80, 2, false},
      {"menu, near end within 30", "NO", StatusGame::menu, false, false, false, 31, 2, false},
      {"menu, near end beyond 30", "NO", StatusGame::menu, false, false, false, 32, 2, true},
      {"start, long barrier reaching in", "NO", StatusGame::start, false, false, false, 40, 22, false},
      {"fly scene beyond range", "NO", StatusGame::flyScene, false, false, false, 60, 2, true},
      {"bonus effect on the bonus road", "NO", StatusGame::bonusEffect, true, false, false, 5, 2, true},
      {"bonus effect before the road", "NO", StatusGame::bonusEffect, false, false, false, 5, 2, false},
      {"over", "NO", StatusGame::over, false, false, false, 60, 2, false},
      {"jetpack hides a short barrier", "NO", StatusGame::play, false, true, false, 60, 3, false},
      {"hoverbike cable hides a short barrier", "NO", StatusGame::play, false, false, true, 60, 1, false},
      {"jetpack keeps a long one", "NO", StatusGame::play, false, true, false, 60, 3.5f, true},
  };
  for (const Case& c : cases) {
    Modules::gameGuide = c.guide;
    Modules::statusGame = c.status;
    Modules::useBonus = c.useBonus;
    Modules::useRocket = c.rocket;
    Modules::useCable = c.cable;
    // Each row gets a new barrier, so no shown or started state carries over from the row before.
    BarrierController* b = Make(c.z, c.length);
    b->CallStart();
    EXPECT_EQ(b->gameObject()->activeSelf(), c.shown) << c.what;
    EXPECT_EQ(b->startNow, c.shown) << c.what;
  }
}

TEST_F(Barriers, PercentShowAndTheStandByObject) {
  int shown100 = 0, shown0 = 0, other0 = 0, shown50 = 0;
  for (int i = 0; i < 200; ++i) {
    BarrierController* a = Make(50, 2, 100);
    a->CallStart();
    shown100 += a->startNow ? 1 : 0;
    BarrierController* b = Make(50, 2, 0);
    vg::Object* other = world->CreateObject("Other");
    vg::Object* coin = world->CreateObject("Coin", other);
    coin->AddComponent<ItemInformation>();
    coin->transform.localPosition = {0, 1, 60};
    // The coin is switched off itself, not just through its parent, so the barrier has to switch
    // on both; waking the parent alone would leave the coin's own flag false.
    other->SetActive(false);
    coin->SetActive(false);
    b->objectOther = other;
    b->CallStart();
    shown0 += b->gameObject()->activeSelf() ? 1 : 0;
    other0 += other->activeSelf() && coin->activeSelf() && coin->GetComponent<ItemInformation>()->startNow ? 1 : 0;
    BarrierController* c = Make(50, 2, 50);
    c->CallStart();
    shown50 += c->startNow ? 1 : 0;
  }
  EXPECT_EQ(shown100, 200);
  EXPECT_EQ(shown0, 0);
  EXPECT_EQ(other0, 200) << "a hidden barrier shows and starts its stand-by coins";
  // With 200 even draws the expected count is 100 and the standard deviation about 7, so these
  // bounds lie some four deviations out and a fair draw hardly ever fails them.
  EXPECT_GT(shown50, 70);
  EXPECT_LT(shown50, 130);
}

TEST_F(Barriers, OncomingVehiclesDriveOnlyInRangeAndInPlay) {
  BarrierController* b = Make(130, 20);
  // Negative speed drives toward the hero. It is multiplied by the game speed: -0.2 * 1.5 gives
  // the -0.3 per step of 0.02 expected below.
  b->speedMove = -0.2f;
  Modules::speedGame = 1.5f;
  b->CallStart();
  world->Step(0.0f);
  auto z = [&] { return b->transform().position().z; };
  world->Step(0.02f);
  EXPECT_FLOAT_EQ(z(), 130) << "near end at 120: beyond 100, it stands";
  b->transform().localPosition.z = 105;  // near end at 95
  world->Step(0.02f);
  EXPECT_NEAR(z(), 105 - 0.3f, 1e-4f);
  // The near end is still within 100 here, so only the status can be what holds the vehicle.
  for (StatusGame s : {StatusGame::menu, StatusGame::over, StatusGame::bonusEffect, StatusGame::flyScene}) {
    Modules::statusGame = s;
    const float before = z();
    world->Step(0.02f);
    EXPECT_FLOAT_EQ(z(), before) << static_cast<int>(s);
  }
  Modules::statusGame = StatusGame::play;
  // Hidden once its near end is length + rangeHireBack + farMoreHide behind the hero.
  b->farMoreHide = 5;
  // With no speed of its own the barrier stays where the test puts it, which matters for a check
  // only 0.1 away from the limit.
  b->speedMove = 0;
  // This gives z -24.9 and a near end at -34.9; the 0.2 taken off next moves it to -35.1, past the
  // limit.
  b->transform().localPosition.z = 10 - 20 - 10 - 5 + 0.1f;  // near end just short of -35
  world->Step(0.02f);
  EXPECT_TRUE(b->gameObject()->activeSelf());
  b->transform().localPosition.z -= 0.2f;
  world->Step(0.02f);
  EXPECT_FALSE(b->gameObject()->activeSelf());
}

TEST_F(Barriers, HornAndLightsAreDecidedOncePerPass) {
  vg::Object* hero = Hero(5);  // another lane
  BarrierController* b = Make(75, 16);
  b->speedMove = -0.5f;
  b->CallStart();
  world->Step(0.0f);
  EXPECT_FALSE(b->listLights->activeSelf());
  for (int i = 0; i < 20; ++i) world->Step(0.02f);  // passes 70 while the hero is elsewhere
  // The mark is set even though the decision was to stay silent. That is why the hero's later
  // change of lane brings neither lights nor horn.
  EXPECT_TRUE(b->statusPlay);
  hero->transform.localPosition.x = 0;  // the hero moves into its lane
  for (int i = 0; i < 20; ++i) world->Step(0.02f);
  EXPECT_FALSE(b->listLights->activeSelf());
  EXPECT_EQ(b->hornsPlayed, 0);

  // The next pass (the segment reused) decides again; now in the hero's lane.
  vg::AudioClip horn;
  b->audioHorn = &horn;
  auto* speaker = world->CreateObject("Speaker")->AddComponent<vg::AudioSource>();
  Modules::audioSource = {speaker};
  b->transform().localPosition.z = 75;
  b->CallStart();
  // CallStart must clear the mark before the next step, or this pass would count as already
  // decided.
  EXPECT_FALSE(b->statusPlay);
  for (int i = 0; i < 40; ++i) world->Step(0.02f);
  EXPECT_TRUE(b->listLights->activeSelf());
  EXPECT_EQ(b->hornsPlayed, 1);
  EXPECT_EQ(speaker->clip.get(), &horn) << "the horn went out as an effect sound";
  EXPECT_EQ(speaker->pitch, 1);
  // The list is static while the speaker belongs to this test's world, so its pointer is taken out
  // again.
  Modules::audioSource.clear();

  // Too far up (a flying hero) stays silent.
  hero->transform.localPosition.y = 7;
  b->transform().localPosition.z = 75;
  b->CallStart();
  for (int i = 0; i < 40; ++i) world->Step(0.02f);
  // The count runs on across CallStart, so 1 is still the horn of the pass before. Only the height
  // differs from that pass.
  EXPECT_EQ(b->hornsPlayed, 1);
}

TEST_F(Barriers, PartsKnowTheirBarrier) {
  vg::Object* root = world->CreateObject("Barrier");
  vg::Object* part = world->CreateObject("Part", root);
  auto* info = part->AddComponent<BarrierInformation>();
  // Asked before the first step, while the field is still empty; the step below then fills the
  // field itself with the same object.
  EXPECT_EQ(info->ParentBarrier(), part) << "unset: the part itself";
  world->Step(0.0f);
  EXPECT_EQ(info->parentBarrier, part);
  info->parentBarrier = root;
  EXPECT_EQ(info->ParentBarrier(), root);
}

}  // namespace
}  // namespace velgrim
