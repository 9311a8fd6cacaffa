// The hero on real physics: command buffering, climbs, apex holds, the playfield edge,
// knocks and crashes, and the power-up durations.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/hero_rig.h"
#include "game/runner/power_rules.h"
#include "game/ui/helpers/power_bars.h"
#include "game/core/game_events.h"
#include "game/state/modules.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"

namespace velgrim {
namespace {

// Every test advances the world in these 60 Hz frames, so the counts and tolerances below are in
// units of 1/60 s.
constexpr float kFrame = 1.0f / 60;

// What the hero tells the scene, counted.
struct RunListener : vg::Component {
  // Counting calls rather than setting a flag lets a test see an event that is sent twice for one
  // fall.
  int fellOff = 0;
  int guideStep = 0;
  void Awake() override {
    Listen<events::FellOffTrack>([this](const events::FellOffTrack&) { ++fellOff; });
    Listen<events::GuideStep>([this](const events::GuideStep& e) { guideStep = e.step; });
  }
};

// Puts a hero and a chaser on a real physics floor with the run already in play. The game state
// lives in statics of Modules, which outlive a world, so each test starts by resetting them.
// Objects belong to the world; the pointers here only refer to them.
struct HeroFixture : ::testing::Test {
  vg::World world;
  HeroController* hero = nullptr;
  EnemyController* chaser = nullptr;
  RunListener* heard = nullptr;

  void SetUp() override {
    Modules::ResetToInitialValues();
    heard = world.CreateObject("Flow")->AddComponent<RunListener>();
    // A fixed seed makes the random draws repeat from run to run.
    vg::Random::Seed(7);
    vg::PhysicsWorld::Of(world);
    vg::Object* ground = world.CreateObject("Ground");
    ground->layer = vg::Layers::kTerrain;
    ground->transform.localPosition = {0, -0.5f, 0};
    // The box is 1 high and centred at -0.5, so its top lies at y = 0. It reaches from -15 to 15
    // across, well past the playfield limit of 10, so a hero placed at 10.01 still has floor under
    // it and only the limit can end the run.
    ground->AddComponent<vg::BoxCollider>()->size = {30, 1, 400};
    CharacterData data;
    data.tuning = GameCharacters().characters.front().tuning;
    hero = MakeHeroRig(world, data);
    Modules::mainCharacter = hero->gameObject();
    vg::Object* enemy = world.CreateObject("Chaser");
    world.CreateObject("Body", enemy);
    chaser = enemy->AddComponent<EnemyController>();
    // Any value but the tutorial's "YES" would do for a normal run; the tutorial test switches it
    // on itself, after this setup.
    Modules::gameGuide = "NO";
    Modules::statusGame = StatusGame::play;
    hero->SetupShowMenu(0);
    hero->ReStart();
    chaser->ReStart(false);
    Run(0.5f);  // settle on the ground
  }

  void Run(float seconds) {
    // Rounding keeps the frame count right when the float quotient falls just short of a whole
    // number: 0.5 s must give 30 frames, where cutting off 29.99999 would give 29.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i) world.Step(kFrame);
  }
  float X() const { return hero->transform().position().x; }
  float Y() const { return hero->transform().position().y; }

  // Builds a two-level obstacle: the root carries the controller, the child the collider and the
  // information that points back to the root. The root is not moved, so center is in effect a
  // world position. The root is returned; a test that wants to move the solid part takes child 0
  // and can still watch the root being hidden.
  vg::Object* Barrier(vg::Vec3 center, vg::Vec3 size, TypeFalling falling = TypeFalling::front) {
    vg::Object* root = world.CreateObject("Barrier");
    root->AddComponent<BarrierController>()->startNow = true;
    vg::Object* part = world.CreateObject("Part", root);
    part->layer = vg::Layers::kBarrier;
    part->transform.localPosition = center;
    part->AddComponent<vg::BoxCollider>()->size = size;
    auto* info = part->AddComponent<BarrierInformation>();
    info->typeFalling = falling;
    info->parentBarrier = root;
    return root;
  }
};

TEST_F(HeroFixture, BufferedSwipeReplaysAfterTheLaneChangeUnlessItLeavesTheEdgeLane) {
  hero->MoveRight(true);
  // No frame runs between the two calls, so the hero is certainly still changing lanes when the
  // second one comes.
  hero->MoveLeft(true);  // refused while moving: remembered
  EXPECT_EQ(hero->addMoreMove(), MoreMove::left);
  Run(0.5f);
  // Lane 0 to 1 by the first swipe, then back to 0 by the remembered one, both within the 30
  // frames.
  EXPECT_EQ(hero->numberLaneOld(), 0) << "the buffered left brought the hero back";
  EXPECT_NEAR(X(), 0, 1e-4);

  hero->MoveRight(true);
  hero->MoveRight(true);  // would point out of the edge lane once the hero is there
  Run(0.5f);
  EXPECT_EQ(hero->numberLaneOld(), 1);
  EXPECT_NEAR(X(), 5, 1e-4);
  // Had the second swipe been replayed from lane 1, it would have carried the hero beyond x = 5
  // towards the limit that ends the run.
  EXPECT_EQ(Modules::statusGame, StatusGame::play);

  // A refusal without checkMoreMove (a second swipe of one touch) is not remembered.
  hero->MoveLeft(true);
  hero->MoveRight(false);
  EXPECT_EQ(hero->addMoreMove(), MoreMove::none);
}

TEST_F(HeroFixture, JumpDuringAClimbIsRefusedAndBuffered) {
  hero->RunFunctionItem(TypeItems::trampoline, 0, false);
  EXPECT_TRUE(Modules::useJumper);
  Run(0.2f);
  ASSERT_TRUE(hero->mesStartJump());
  const float y = Y();
  hero->MoveUp(true);
  EXPECT_EQ(hero->addMoreMove(), MoreMove::up);
  // A jump that was let through would have replaced the target height with its own.
  EXPECT_FLOAT_EQ(hero->maxHeightJump(), hero->jumpJumperHeight) << "still the trampoline climb";
  EXPECT_GT(Y(), y - 1e-3);
  hero->MoveDown(true);  // ducking is refused as well
  EXPECT_FALSE(hero->isDown());
}

TEST_F(HeroFixture, ApexHoldsDependOnThePowerUp) {
  struct Case { const char* name; float hold; };
  const Case cases[] = {{"plain", 0.2f}, {"sneakers", 0.5f}, {"trampoline", 2.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hero->ReStart();
    Run(1.0f);
    if (std::string(c.name) == "sneakers") hero->RunFunctionItem(TypeItems::sneaker, 0, false);
    // The else belongs to this line only: the sneakers merely change the jump, so that case goes
    // on to MoveUp like the plain one, while the trampoline starts its climb by itself.
    if (std::string(c.name) == "trampoline") hero->RunFunctionItem(TypeItems::trampoline, 0, false);
    else hero->MoveUp(true);
    ASSERT_TRUE(hero->mesStartJump());
    int framesAtTop = 0;
    // The limit of 600 frames, 10 s, ends the test with a failure instead of a hang if the hero
    // never leaves the top.
    for (int i = 0; i < 600 && hero->mesStartJump(); ++i) {
      world.Step(kFrame);
      // The climb is checked again because the step just made may have ended it, and that frame
      // must not count as held.
      if (hero->mesStartJump() && Y() >= hero->maxHeightJump() - 1e-4f) ++framesAtTop;
    }
    EXPECT_TRUE(hero->checkFalling());
    // The slack of 2.5 frames covers the frames on which the top is reached and left: a plain jump
    // passes with 10 to 14 counted.
    EXPECT_NEAR(framesAtTop * kFrame, c.hold, 2.5f * kFrame);
    Run(3.0f);  // land
    // Cleared by hand so that the sneakers do not carry over into the trampoline case.
    Modules::usePower = false;
  }
}

TEST_F(HeroFixture, PlayfieldEndsBeyondTenNotAtTen) {
  hero->transform().SetPosition({10, Y(), 0});
  world.Step(kFrame);
  // Put back to exactly 10 in case the first step moved the hero, so that the second frame tests
  // the limit itself too.
  hero->transform().SetPosition({10, Y(), 0});
  world.Step(kFrame);
  EXPECT_EQ(Modules::statusGame, StatusGame::play);
  EXPECT_EQ(heard->fellOff, 0);
  hero->transform().SetPosition({10.01f, Y(), 0});
  world.Step(kFrame);
  EXPECT_EQ(Modules::statusGame, StatusGame::over);
  EXPECT_EQ(heard->fellOff, 1);
}

TEST_F(HeroFixture, SideKnockBouncesBackAndBringsTheChaserClose) {
  // Starts from the far distance, so that the drop to 1 after the knock can be seen.
  Modules::distanceEnemy = 2;
  Run(1.0f);  // the chaser drops back and hides
  EXPECT_FALSE(chaser->shown());
  // The box spans x from 4.5 to 8.5, so its near face stands just before the lane centre at 5 and
  // the hero meets it sideways, before the lane change can finish.
  Barrier({6.5f, 1.5f, 0}, {4, 3, 6});
  hero->MoveRight(true);
  // Stops on the frame the knock begins, because the checks that follow are about the bounce while
  // it is under way.
  for (int i = 0; i < 30 && hero->doneBackHero(); ++i) world.Step(kFrame);
  EXPECT_EQ(hero->typeCollider(), TypeCollider::right);
  EXPECT_FALSE(hero->doneBackHero()) << "bouncing back";
  EXPECT_EQ(Modules::distanceEnemy, 1) << "a stumble";
  EXPECT_FLOAT_EQ(Modules::speedAddMoreUse, Modules::speedSlowCollider);
  Run(1.0f);
  EXPECT_EQ(Modules::statusGame, StatusGame::play);
  EXPECT_EQ(hero->numberLaneOld(), 0);
  EXPECT_NEAR(X(), 0, 1e-3) << "bounced back to its lane";
  EXPECT_TRUE(hero->doneBackHero());
  EXPECT_TRUE(chaser->shown());
  EXPECT_NEAR(chaser->transform().position().z, chaser->pointZNear, 1e-3);
  // The recovery after timeFarEnemy seconds sends it back.
  Run(static_cast<float>(Modules::timeFarEnemy));
  EXPECT_EQ(Modules::distanceEnemy, 2);
}

TEST_F(HeroFixture, FrontHitCrashesWithoutABoardAndCostsTheBoardWithOne) {
  for (bool board : {false, true}) {
    SCOPED_TRACE(board ? "with a hoverboard" : "without");
    // The first pass ends in game over, so the second needs a full reset; that also clears the
    // hero reference, the tutorial setting and the play status, which are set again here.
    Modules::ResetToInitialValues();
    Modules::mainCharacter = hero->gameObject();
    Modules::gameGuide = "NO";
    Modules::statusGame = StatusGame::play;
    hero->ReStart();
    Run(0.3f);
    if (board) {
      hero->UseSkis();
      ASSERT_TRUE(Modules::useSkis);
      EXPECT_EQ(Modules::totalSkis, 4);
    }
    // The near face starts at z = 5.5 and comes 0.3 closer each frame, so it reaches z = 0 after
    // about 18 of the 60 frames allowed. The loop ends early on either outcome: game over without
    // a board, or the root hidden with one.
    vg::Object* wall = Barrier({0, 1.5f, 6}, {4, 3, 1});
    vg::Object* part = wall->GetChild(0);
    for (int i = 0; i < 60 && Modules::statusGame == StatusGame::play && wall->activeSelf(); ++i) {
      part->transform.localPosition.z -= 0.3f;  // the track brings it to the hero
      world.Step(kFrame);
    }
    if (!board) {
      EXPECT_EQ(Modules::statusGame, StatusGame::over);
      EXPECT_EQ(hero->statusHero, StatusHero::fallA);
      EXPECT_EQ(hero->mesAniRunNow, TypeAniRun::none) << "no clips in this rig: the kind stays";
    } else {
      EXPECT_EQ(Modules::statusGame, StatusGame::play);
      EXPECT_FALSE(wall->activeSelf()) << "the way ahead is cleared";
      EXPECT_FALSE(wall->GetComponent<BarrierController>()->startNow);
      EXPECT_EQ(Modules::distanceEnemy, 2);
      Run(0.5f);
      EXPECT_FALSE(Modules::useSkis) << "the board comes off when its bar closes";
      EXPECT_EQ(PanelShowUseItem::Find(TypeItems::hoverboard), nullptr);
    }
    world.Destroy(wall);
    // Destroy takes effect on a later step, so these frames clear the old wall away before the
    // next pass.
    Run(0.1f);
  }
}

TEST(PowerUpDurations, RangePlusUpgradeLevels) {
  Modules::ResetToInitialValues();
  struct Case { TypeItems kind; int* level; vg::Vec2 base; };
  // Each row points at the static level it depends on, which lets one loop raise it and put it
  // back to 0. The last two rows share a level, so a value left behind would leak from one into
  // the other.
  const Case cases[] = {
      {TypeItems::sneaker, &Modules::levelUpgradePower, {5, 10}},
      {TypeItems::magnet, &Modules::levelUpgradeMagnet, {5, 10}},
      {TypeItems::jetpack, &Modules::levelUpgradeRocket, {5, 10}},
      {TypeItems::xpoint, &Modules::levelUpgradeXPoint, {5, 10}},
      {TypeItems::hoverbike, &Modules::levelUpgradeCable, {5, 10}},
      {TypeItems::hoverboard, &Modules::levelUpgradeSkis, {10, 12}},
      {TypeItems::key, &Modules::levelUpgradeSkis, {10, 12}},  // any other kind: the board's
  };
  vg::World world;
  for (const Case& c : cases) {
    for (int level : {0, 4, 10}) {
      *c.level = level;
      const vg::Vec2 r = GetTimeItemUse(c.kind);
      // Both ends of the range move by 3 s a level: sneakers at level 4 last from 5 + 12 = 17 to
      // 10 + 12 = 22 s.
      EXPECT_FLOAT_EQ(r.x, c.base.x + 3.0f * level);
      EXPECT_FLOAT_EQ(r.y, c.base.y + 3.0f * level);
      // A panel draws a whole number of seconds in that range, as physics steps.
      for (int draw = 0; draw < 20; ++draw) {
        vg::Object* o = world.CreateObject("Panel");
        auto* p = o->AddComponent<PanelShowUseItem>();
        p->ResetTime(r);
        // There are 50 physics steps to a second, so a whole number of seconds is a multiple of
        // 50. At level 0 the sneakers draw from 250 to 500 steps.
        EXPECT_EQ(p->totalTime() % 50, 0);
        EXPECT_GE(p->totalTime(), static_cast<int>(r.x * 50));
        EXPECT_LE(p->totalTime(), static_cast<int>(r.y * 50));
        world.DestroyImmediate(o);
      }
      *c.level = 0;
    }
  }
  EXPECT_EQ(SecondsToTimePerFrame(3), 150);  // the interface helper the bars count with
}

}  // namespace
}  // namespace velgrim

namespace velgrim {
namespace {

TEST_F(HeroFixture, TutorialAdvancesOnlyInOrderAndEndsWithoutHeadStarts) {
  Modules::gameGuide = "YES";
  Modules::stepGuide = 0;
  // With no head start to try, the board is the last lesson, and using it must end the tutorial.
  Modules::totalHeadStart = 0;
  hero->MoveRight(true);  // out of order: moves, but the step stays
  Run(0.5f);
  EXPECT_EQ(Modules::stepGuide, 0);
  hero->MoveLeft(true);
  Run(0.5f);
  EXPECT_EQ(Modules::stepGuide, 1);
  EXPECT_EQ(heard->guideStep, 1);
  hero->MoveLeft(true);  // from the edge lane outward: refused in the tutorial
  Run(0.5f);
  EXPECT_EQ(hero->numberLaneOld(), -1);
  hero->UseSkis();  // too early for the board
  EXPECT_FALSE(Modules::useSkis);
  // Right, up and down take the step from 1 to 4, one each. The run after each command gives its
  // move time to end, since a command given during a move can be refused.
  hero->MoveRight(true);
  Run(0.5f);
  hero->MoveUp(true);
  Run(1.5f);
  hero->MoveDown(true);
  Run(1.5f);
  ASSERT_EQ(Modules::stepGuide, 4);
  // Kept for comparison, so the check does not depend on how far back the chaser happens to be.
  const int distance = Modules::distanceEnemy;
  hero->ColliderObjectSlowSpeed();  // stumbles never count in the tutorial
  EXPECT_EQ(Modules::distanceEnemy, distance);
  hero->UseSkis();
  EXPECT_TRUE(Modules::useSkis);
  EXPECT_EQ(Modules::stepGuide, 5);
  EXPECT_EQ(Modules::gameGuide, "NO") << "no head start to try: the tutorial is over";
}

}  // namespace
}  // namespace velgrim

#include "game/runner/character_body.h"

namespace velgrim {
namespace {

// Walks the whole tree below root, root included, so a model is found whatever bone it hangs on. A
// second copy of a pickup would show as 2. The root must not be null.
int CountNamed(vg::Object* root, const std::string& name) {
  int n = root->name == name ? 1 : 0;
  for (vg::Object* c : root->children()) n += CountNamed(c, name);
  return n;
}

TEST_F(HeroFixture, SecondPickupRestartsTheCountdownWithoutASecondModelOrDoubling) {
  RegisterRunnerTemplates(world);
  const CharacterCatalog& cat = GameCharacters();
  // Index 2 needs a catalogue of at least three characters.
  HeroController* body = BuildHero(world, cat.characters[2], cat.boards[0]);
  // The playing hero of this fixture has no bones; use the built one for the models.
  Modules::mainCharacter = body->gameObject();
  Run(0.1f);
  body->RunFunctionItem(TypeItems::magnet, 0, false);
  Run(1.0f);
  PanelShowUseItem* panel = PanelShowUseItem::Find(TypeItems::magnet);
  ASSERT_TRUE(panel);
  // One second is about 50 steps; 40 leaves room for the frames before the countdown starts.
  EXPECT_GT(panel->runTimeCool(), 40);
  body->RunFunctionItem(TypeItems::magnet, 0, false);
  EXPECT_EQ(PanelShowUseItem::Find(TypeItems::magnet), panel);
  // Read before another frame runs, so the zero comes from the second pickup itself.
  EXPECT_EQ(panel->runTimeCool(), 0);
  Run(0.1f);
  EXPECT_EQ(CountNamed(body->gameObject(), "Magnet"), 1);
  EXPECT_EQ(body->typeAniRun, TypeAniRun::runMagnet);

  body->RunFunctionItem(TypeItems::xpoint, 0, false);
  body->RunFunctionItem(TypeItems::xpoint, 0, false);
  // The second pickup renews the time but adds nothing to the multiplier.
  EXPECT_EQ(Modules::xPointPlayer, 2);
  // The bought score booster adds one for the rest of the run; the countdown's end takes
  // back only what the multiplier added.
  body->RunFunctionItem(TypeItems::scoreBooster, 0, true);
  EXPECT_EQ(Modules::xPointPlayer, 3);
  // Ends the countdown at once instead of waiting out its drawn time; the half second after it
  // lets the panel close and undo its effect.
  PanelShowUseItem::Find(TypeItems::xpoint)->RemovePanel(true);
  Run(0.5f);
  EXPECT_FALSE(Modules::useXPoint);
  // From 3 the multiplier's own 1 is taken off, leaving 2. Resetting to a fixed value would lose
  // the booster the player paid for.
  EXPECT_EQ(Modules::xPointPlayer, 2);

  // Sneakers attach both shoes; their end removes them.
  body->RunFunctionItem(TypeItems::sneaker, 0, false);
  Run(0.1f);
  EXPECT_EQ(CountNamed(body->gameObject(), "ShoeLeft") + CountNamed(body->gameObject(), "ShoeRight"), 2);
  PanelShowUseItem::Find(TypeItems::sneaker)->RemovePanel(true);
  Run(0.5f);
  EXPECT_FALSE(Modules::usePower);
  EXPECT_EQ(CountNamed(body->gameObject(), "ShoeLeft"), 0);
}

}  // namespace
}  // namespace velgrim

#include "engine/store/settings_store.h"
#include "engine/store_test_util.h"
#include "game/state/save_load_data.h"

namespace velgrim {
namespace {

// Keys, hoverboards, head starts, score boosters and mystery boxes picked up in a run are the
// player's the moment they are taken: on disk, not only in the record until some later save.
TEST_F(HeroFixture, WhatARunPicksUpIsSavedAsItIsTaken) {
  vgtest::TempDir dir;
  ASSERT_TRUE(vg::Settings::Open(dir.path()));
  struct Case {
    TypeItems kind;
    const char* key;
    const int* total;
  };
  // Pairs each pickup with its key in the store and the total it raises, so that memory and store
  // are checked against the same number.
  const Case cases[] = {{TypeItems::key, "SaveKey", &Modules::totalKey},
                        {TypeItems::hoverboard, "SaveSkis", &Modules::totalSkis},
                        {TypeItems::headStart, "SaveHeadStart", &Modules::totalHeadStart},
                        {TypeItems::scoreBooster, "SaveScoreBooster", &Modules::totalScoreBooster},
                        {TypeItems::mysteryBox, "SaveMysteryBox", &Modules::mysteryBoxesToOpen}};
  for (const Case& c : cases) {
    // Read before the pickup, so the test holds whatever stock the reset gives the player.
    const int before = *c.total;
    hero->RunFunctionItem(c.kind, 0, false);
    EXPECT_EQ(*c.total, before + 1) << c.key;
    // The store hands back text, so the number is compared as a string: a stock of 3 must read "4"
    // after one pickup.
    EXPECT_EQ(SaveLoadData::LoadData(c.key, true), std::to_string(before + 1)) << c.key;
  }
  EXPECT_EQ(Modules::totalMysteryBox, 1) << "and the run counts its box for the page after it";
  // The store is closed while the temporary directory object still exists, and so that later tests
  // do not write into it.
  vg::Settings::Close();
}

}  // namespace
}  // namespace velgrim
