// Coins and items: when they show, the pop-in at 50 units, spinning, hiding behind the hero,
// tokens, and the sky lane laid while the hero flies.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "engine/scene3d/particles.h"
#include "game/runner/move_to_magnet.h"
#include "game/core/game_events.h"
#include "game/track/high_items_controller.h"
#include "game/track/track_effects.h"
#include "engine/audio/audio.h"
#include "game/track/track_builder.h"
#include "game/track/track_look.h"
#include "track_fixture.h"

namespace velgrim {
namespace {

class Items : public TrackTest {
 protected:
  // The item has no parent, so its local z is also its world z. It is not started here: the start
  // rules depend on position and heightItem, so a test calls CallStart once these are set.
  ItemInformation* Make(TypeItems kind, float z, bool sky = false) {
    vg::Object* o = BuildItem(*world, nullptr, kind, "downtown");
    o->transform.localPosition = {0, 1, z};
    auto* it = o->GetComponent<ItemInformation>();
    it->heightItem = sky;
    return it;
  }
  // Looks at the direct children only, since a waiting coin stays active itself and hides what is
  // under it. An item without children counts as shown.
  static bool ChildrenShown(const ItemInformation* it) {
    for (vg::Object* ch : it->gameObject()->children())
      if (!ch->activeSelf()) return false;
    return true;
  }
};

// Each row sets the globals, then starts a fresh item, because the decision falls in CallStart.
// The object's active flag and startNow have to agree.
TEST_F(Items, StartRules) {
  struct Case {
    const char* what;
    StatusGame status;
    bool rocket, jumper;
    TypeItems kind;
    bool sky;
    float z;
    bool shown;
  };
  // The two menu rows bracket the limit: a key at 30 is still hidden, one at 31 shows. The jetpack
  // rows differ only in the sky flag, so that flag alone decides there.
  const Case cases[] = {
      {"a key in play", StatusGame::play, false, false, TypeItems::key, false, 5, true},
      {"menu: within rangeTakeOff", StatusGame::menu, false, false, TypeItems::key, false, 30, false},
      {"menu: beyond it", StatusGame::menu, false, false, TypeItems::key, false, 31, true},
      {"over", StatusGame::over, false, false, TypeItems::coin, false, 60, false},
      {"jetpack: ground items hidden", StatusGame::play, true, false, TypeItems::coin, false, 60, false},
      {"jetpack: sky items shown", StatusGame::play, true, false, TypeItems::coin, true, 60, true},
      {"trampoline: ground items shown", StatusGame::play, false, true, TypeItems::magnet, false, 60, true},
      {"no mission: token hidden", StatusGame::play, false, false, TypeItems::missions, false, 60, false},
      {"no challenge: token hidden", StatusGame::play, false, false, TypeItems::challenge, false, 60, false},
  };
  for (const Case& c : cases) {
    Modules::statusGame = c.status;
    Modules::useRocket = c.rocket;
    Modules::useJumper = c.jumper;
    ItemInformation* it = Make(c.kind, c.z, c.sky);
    it->CallStart();
    EXPECT_EQ(it->gameObject()->activeSelf(), c.shown) << c.what;
    EXPECT_EQ(it->startNow, c.shown) << c.what;
  }
  // The status and flight flags are set again because the last rows leave their own values behind.
  // A key in play shows in the first row, so only the guide can be what hides this one.
  Modules::gameGuide = "YES";
  Modules::statusGame = StatusGame::play;
  Modules::useRocket = Modules::useJumper = false;
  ItemInformation* it = Make(TypeItems::key, 60);
  it->CallStart();
  EXPECT_FALSE(it->gameObject()->activeSelf()) << "the tutorial hides items";
}

TEST_F(Items, CoinsPopInAtFiftyAheadOfTheHeroAndSparkleOnlyAtLowEffectLevels) {
  vg::Object* pool = CreatePoolOthersObject(*world, GameTrackContent());
  HighItemsController* high = pool->GetComponent<HighItemsController>();
  world->Step(0.0f);
  // Levels 0 and 2 lie on either side of the limit: the sparkle appears up to level 1, while the
  // pop-in itself works the same at both.
  for (int level : {0, 2}) {
    Modules::reducedEffect = level;
    ItemInformation* coin = Make(TypeItems::coin, 52);
    coin->CallStart();
    world->Step(0.0f);
    // checkShowItems is true while the coin still waits to appear and is cleared once its children
    // are shown.
    EXPECT_TRUE(coin->checkShowItems);
    EXPECT_FALSE(ChildrenShown(coin));
    world->Step(0.02f);
    EXPECT_FALSE(ChildrenShown(coin)) << "52 units ahead: not yet";
    // Moves the coin by hand from 52 across the 50-unit line; the next step notices it.
    coin->transform().localPosition.z = 49.5f;
    world->Step(0.02f);
    EXPECT_TRUE(ChildrenShown(coin));
    EXPECT_FALSE(coin->checkShowItems);
    int sparkling = 0;
    // An effect counts only when it is active and hangs under this coin, so one left on the coin
    // of the first round does not disturb the second.
    for (vg::Object* fx : high->listParCoins) sparkling += fx->activeSelf() && fx->parent() == coin->gameObject() ? 1 : 0;
    EXPECT_EQ(sparkling, level <= 1 ? 1 : 0) << "effect level " << level;
  }
  // A coin behind the hero never pops in.
  vg::Object* hero = world->CreateObject("Hero");
  hero->transform.localPosition = {0, 0, 0};
  Modules::mainCharacter = hero;
  ItemInformation* behind = Make(TypeItems::coin, 60);
  behind->CallStart();
  // The coin starts at 60, where it waits, and then jumps to z -2. That is well within 50 units of
  // the hero but on the wrong side, so distance alone must not trigger the pop-in.
  behind->transform().localPosition.z = -2;
  world->Step(0.0f);
  world->Step(0.02f);
  EXPECT_FALSE(ChildrenShown(behind));
}

TEST_F(Items, ACoinTheMagnetPullsDoesNotPopIn) {
  ItemInformation* coin = Make(TypeItems::coin, 60);
  coin->CallStart();
  vg::Object* magnet = world->CreateObject("Magnet");
  magnet->transform.localPosition = {0, 1, 0};
  auto* pull = coin->gameObject()->GetComponent<MoveToMagnet>();
  ASSERT_TRUE(pull);  // every coin carries its pull, idle until a magnet catches it
  EXPECT_FALSE(MoveToMagnet::Pulling(*coin->gameObject()));
  // The target is set before the component is enabled, so the pull has a magnet from its first
  // update.
  pull->myMagnet = magnet;
  pull->SetEnabled(true);
  world->Step(0.0f);
  // At 20 the coin is well inside the 50-unit range, so only the active pull can be holding it
  // back. Once the pull is disabled, the next step shows it.
  coin->transform().localPosition.z = 20;
  world->Step(0.02f);
  EXPECT_FALSE(ChildrenShown(coin));
  pull->SetEnabled(false);
  world->Step(0.02f);
  EXPECT_TRUE(ChildrenShown(coin));
}

TEST_F(Items, PickupsBurstWithTheirSoundsAndABalloonClearsTheSkyLane) {
  vg::Object* pool = CreatePoolOthersObject(*world, GameTrackContent());
  HighItemsController* high = pool->GetComponent<HighItemsController>();
  auto* speaker = world->CreateObject("Speaker")->AddComponent<vg::AudioSource>();
  // With a single speaker, both the coin and the item sounds land on the same source, where their
  // pitch can be read.
  Modules::audioSource = {speaker};
  world->Step(0.0f);
  // Publishes the pickup directly, so bursts and sounds are tested without a hero or a collision.
  auto collected = [&](TypeItems kind, vg::Vec3 at) { world->events().Publish(events::ItemCollected{kind, at}); };
  world->time.time = 10;
  collected(TypeItems::coin, {5, 1, 3});
  vg::Object* coinFx = high->listParEatCoins.front();
  EXPECT_TRUE(EffectPlaying(coinFx));
  EXPECT_EQ(coinFx->transform.position(), (vg::Vec3{5, 1, 3}));
  EXPECT_FLOAT_EQ(speaker->pitch, Modules::minPitchCoin) << "the coin sound with its rising pitch";
  collected(TypeItems::magnet, {0, 2, 4});
  EXPECT_TRUE(EffectPlaying(high->listParEatItems.front()));
  EXPECT_FLOAT_EQ(speaker->pitch, 1) << "an item's sound plays at its own pitch";
  // The clock is set by hand with no step between, so the first burst has not advanced and the
  // second coin has to take entry 1.
  world->time.time = 11;
  collected(TypeItems::coin, {0, 0, 0});
  EXPECT_TRUE(EffectPlaying(high->listParEatCoins[1])) << "the next free one of the pool";
  // Balloons and markers make no burst.
  for (TypeItems quiet : {TypeItems::balloon, TypeItems::nextGate}) {
    // The magnet took entry 0 of listParEatItems, so a burst for these kinds would show up in
    // entry 1.
    collected(quiet, {0, 0, 0});
    EXPECT_FALSE(EffectPlaying(high->listParEatItems[1])) << static_cast<int>(quiet);
  }
  // A balloon flight clears the sky lane.
  high->listCoins.front()->SetActive(true);
  world->events().Publish(events::BalloonTaken{});
  EXPECT_FALSE(high->listCoins.front()->activeSelf());
  // The list is global and points to a speaker of this world, so it is emptied before the world
  // goes.
  Modules::audioSource.clear();
}

TEST_F(Items, SpinHideBehindAndReset) {
  ItemInformation* it = Make(TypeItems::magnet, 20);
  // 90 degrees a second over 50 steps of 0.02 s gives a quarter turn; the tolerance covers the
  // summed float steps.
  it->speedRotate = 90;
  it->CallStart();
  world->Step(0.0f);
  for (int i = 0; i < 50; ++i) world->Step(0.02f);  // one second
  EXPECT_NEAR(it->meshShow->transform.localEulerAngles().y, 90, 0.5f);
  // Checks both sides of the limit: at -9.9 the item stays, and at exactly -10 it is hidden.
  it->transform().localPosition.z = -9.9f;
  world->Step(0.02f);
  EXPECT_TRUE(it->gameObject()->activeSelf());
  it->transform().localPosition.z = -10;
  world->Step(0.02f);
  EXPECT_FALSE(it->gameObject()->activeSelf()) << "10 units behind the hero";
  it->ResetItem();
  EXPECT_FALSE(it->startNow);
  // A rotation whose w is 1 is the identity, so the reset has undone the spin as well as startNow.
  EXPECT_NEAR(it->meshShow->transform.rotation().w, 1, 1e-5f);
}

TEST_F(Items, ChallengeTokenShowsTheNextLetterAndMissionTokensTheirModel) {
  // Has to come before the Instantiate calls below, which look the token templates up by name.
  RegisterTokenTemplates();
  vg::Object* holder = world->CreateObject("Models");
  // The models under this inactive holder stay unseen and serve only as originals for the tokens'
  // copies.
  holder->SetActive(false);
  for (char c : std::string("VEL"))
    Modules::listChallenge.push_back({vg::kNoTexture, world->Instantiate(LetterTokenTemplate(c), holder), std::string(1, c)});
  Modules::listMissions.push_back({vg::kNoTexture, world->Instantiate(MissionTokenTemplate(0), holder), ""});
  Modules::listMissions.push_back({vg::kNoTexture, world->Instantiate(MissionTokenTemplate(1), holder), ""});
  Modules::dataChallengeUse = "challenge";
  Modules::listTextRequire = {"V", "E", "L"};
  // With V collected out of V, E, L, the next letter needed is E at index 1, which is what the
  // token must pick.
  Modules::listTextColect = {"V"};
  ItemInformation* token = Make(TypeItems::challenge, 60);
  token->CallStart();
  ASSERT_TRUE(token->startNow);
  EXPECT_EQ(token->valueText, "E");
  EXPECT_EQ(token->indexText, 1);
  ASSERT_NE(token->meshShow, nullptr);
  EXPECT_EQ(token->meshShow->name, LetterTokenTemplate('E'));
  EXPECT_TRUE(token->meshShow->IsChildOf(token->gameObject()));
  // Started again for another letter and back: each copy is made once and kept.
  vg::Object* e = token->meshShow;
  Modules::listTextColect = {"V", "E"};
  token->CallStart();
  EXPECT_EQ(token->meshShow->name, LetterTokenTemplate('L'));
  EXPECT_FALSE(e->activeSelf());
  Modules::listTextColect = {"V"};
  token->CallStart();
  EXPECT_EQ(token->meshShow, e);
  EXPECT_TRUE(e->activeSelf());
  EXPECT_EQ(e->parent()->childCount(), 2);

  Modules::listTextColect = {"V", "E", "L"};  // all collected: no letter is needed
  ItemInformation* done = Make(TypeItems::challenge, 60);
  done->CallStart();
  EXPECT_FALSE(done->gameObject()->activeSelf());
  // Q is required, but listChallenge holds models for V, E and L only, so the token hides instead
  // of showing a wrong letter.
  Modules::listTextRequire = {"V", "Q"};
  Modules::listTextColect = {"V"};
  ItemInformation* unknown = Make(TypeItems::challenge, 60);
  unknown->CallStart();
  EXPECT_FALSE(unknown->gameObject()->activeSelf()) << "no model for the letter";

  Modules::dataMissionsUse = "mission";
  // The index counts from zero, so 1 selects the second mission model registered above.
  Modules::indexItemMissions = 1;
  ItemInformation* mission = Make(TypeItems::missions, 60);
  mission->CallStart();
  ASSERT_NE(mission->meshShow, nullptr);
  EXPECT_EQ(mission->meshShow->name, MissionTokenTemplate(1));
}

// The sky lane on a chain that moves: coins are placed at z 50 and carried by the segments.
class SkyLane : public TrackTest {
 protected:
  // The order matters: the pool supplies the segments, the chain lays them out, and only then is
  // the sky-lane controller created and started. The zero step runs its Start without moving the
  // track.
  void SetUp() override {
    TrackTest::SetUp();
    BuildPool({{"S1", 400}, {"S2", 400}}, {{"S1", "S2"}});
    MakeChain(2);
    chain->ResetTerrain();
    vg::Object* pool = CreatePoolOthersObject(*world, GameTrackContent());
    high = pool->GetComponent<HighItemsController>();
    world->Step(0.0f);
  }
  // Coins in the order they were placed, by the x they got.
  std::vector<float> Fly(int frames) {
    std::vector<float> xs;
    std::map<vg::Object*, float> lastZ;  // a coin is placed anew when it shows up or jumps forward
    for (int f = 0; f < frames; ++f) {
      world->Step(1.0f / 60.0f);
      for (vg::Object* c : high->listCoins) {
        auto it = lastZ.find(c);
        if (!c->activeInHierarchy()) {
          // A hidden coin is forgotten, so it counts as newly placed when it shows up again.
          if (it != lastZ.end()) lastZ.erase(it);
          continue;
        }
        const float z = c->transform.position().z;
        // Shown coins drift towards smaller z with the track. One going from 50 to 49.6 is the
        // same placement, while one going from -8 back to 50 has been reused and is recorded
        // again.
        if (it == lastZ.end() || z > it->second + 1) xs.push_back(c->transform.position().x);
        lastZ[c] = z;
      }
    }
    return xs;
  }
  HighItemsController* high = nullptr;
};

// The x is the mean of the old and new lane times 5: from lane 0 to 1 that is 0.5 times 5, or 2.5.
// The direction of the change makes no difference, and an unchanged lane gives its own centre.
TEST(SkyLaneRule, HalfStepCoinAtALaneChange) {
  struct Case { int lane, old; float x; };
  for (const Case& c : {Case{1, 0, 2.5f}, Case{0, 1, 2.5f}, Case{-1, 0, -2.5f}, Case{0, -1, -2.5f}, Case{1, 1, 5},
                        Case{0, 0, 0}, Case{-1, -1, -5}})
    EXPECT_FLOAT_EQ(HighItemsController::CoinX(c.lane, c.old), c.x) << c.lane << " from " << c.old;
}

TEST_F(SkyLane, CoinsFiveApartWithHalfStepsAndClearedWhenTheFlightEnds) {
  Modules::useRocket = true;
  Modules::speedGame = 1.5f;
  high->rangeChange = {4, 6};  // short runs: many lane changes
  std::vector<float> xs = Fly(60 * 12);
  // Too few coins would let the loop below pass with little checked, so the test stops here.
  ASSERT_GT(xs.size(), 30u);
  int changes = 0;
  // The first and last coins are skipped because the check needs a neighbour on both sides.
  for (size_t i = 1; i + 1 < xs.size(); ++i) {
    const float x = xs[i];
    // Exact comparison works because multiples of 2.5 of this size have no rounding error in a
    // float.
    ASSERT_TRUE(x == -5 || x == -2.5f || x == 0 || x == 2.5f || x == 5) << x;
    if (x == 2.5f || x == -2.5f) {
      ++changes;
      // Between the lanes on either side of it.
      EXPECT_NEAR(std::fabs(xs[i - 1] - xs[i + 1]), 5, 1e-4f);
      EXPECT_NEAR((xs[i - 1] + xs[i + 1]) * 0.5f, x, 1e-4f);
    }
  }
  EXPECT_GT(changes, 3);
  // Spacing along the track: every coin waits for the last one to be 5 units on.
  Modules::useRocket = false;
  world->Step(1.0f / 60.0f);
  world->Step(1.0f / 60.0f);
  for (vg::Object* c : high->listCoins) EXPECT_FALSE(c->activeSelf());
  // When the flight ends, the controller hides its coins and also sets this lock.
  EXPECT_TRUE(high->lockAllItem);
}

TEST_F(SkyLane, TrampolineRunsGetTwoItemsBesideTheEighthCoin) {
  Modules::useJumper = true;
  Modules::speedGame = 1.0f;
  // Holds the items already seen, for the whole test. An object shown again later is therefore not
  // fresh, and pairs counts first showings only.
  std::vector<vg::Object*> placed;
  int pairs = 0;
  for (int f = 0; f < 60 * 6; ++f) {
    world->Step(1.0f / 60.0f);
    std::vector<vg::Object*> fresh;
    for (vg::Object* it : high->listItems)
      if (it->activeInHierarchy() && std::find(placed.begin(), placed.end(), it) == placed.end()) fresh.push_back(it);
    if (fresh.empty()) continue;
    ASSERT_EQ(fresh.size(), 2u) << "two at a time during a trampoline jump";
    EXPECT_EQ(high->runCoinLane, 8) << "beside the eighth coin";
    // Read in the frame the items appear, while indexLane still names the lane of the coin beside
    // them. Lane 1 means x 5, so neither item may be there.
    const float coinX = 5.0f * static_cast<float>(high->indexLane);
    std::set<float> lanes;
    for (vg::Object* it : fresh) {
      const vg::Vec3 p = it->transform.position();
      EXPECT_NE(p.x, coinX) << "never in the coins' lane";
      EXPECT_NEAR(p.y, high->heighItems, 1e-3f);
      lanes.insert(p.x);
      placed.push_back(it);
    }
    // The set merges equal x values, so a size of 2 means the two items do not share a lane.
    EXPECT_EQ(lanes.size(), 2u);
    ++pairs;
  }
  // Without this the test would also pass if no items had appeared in the six seconds.
  EXPECT_GE(pairs, 1);
}

TEST_F(SkyLane, NoJetpackOrHoverbikeOutsideATrampolineJump) {
  Modules::useRocket = true;
  // Set to 100 so that items turn up during the flight; the final check on kinds fails if none
  // did.
  high->percentItems = 100;
  std::vector<TypeItems> kinds;
  for (int f = 0; f < 60 * 20; ++f) {
    world->Step(1.0f / 60.0f);
    for (vg::Object* it : high->listItems)
      if (it->activeInHierarchy()) {
        TypeItems k = it->GetComponent<ItemInformation>()->typeItem;
        EXPECT_NE(k, TypeItems::jetpack);
        EXPECT_NE(k, TypeItems::hoverbike);
        // Adds an entry for each visible item in each frame, so the size of kinds is not a number
        // of placements.
        kinds.push_back(k);
      }
  }
  EXPECT_FALSE(kinds.empty());
}

}  // namespace
}  // namespace velgrim
