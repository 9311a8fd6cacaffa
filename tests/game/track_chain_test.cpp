// The segment pool and the chain: build order, placement and recycling, alternatives,
// resume point, speed ramp, crash slide, scene switches and the score text.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/ui/all_languages.h"
#include "game/core/game_events.h"
#include "track_fixture.h"

namespace velgrim {
namespace {

// At speedGame 1 the track runs 30 units a second, so a frame moves it 0.5 units and scores half a
// point; the frame counts in the score tests follow from that.
const float kFrame = 1.0f / 60.0f;

std::vector<SegSpec> Five() {
  return {{"S1", 20}, {"S2", 30}, {"S3", 10}, {"S4", 20}, {"S5", 20}};
}

TEST_F(TrackTest, PoolBuildsOneInstancePerPhysicsStepInListOrder) {
  poolObject = world->CreateObject("PoolTerrains");
  pool = poolObject->AddComponent<CreatePoolTerrains>();
  for (auto& s : std::vector<SegSpec>{{"A"}, {"B"}, {"C"}}) {
    RegisterSegment(s);
    pool->listTypeTerrain.push_back({s.code, TemplateName(s.code)});
  }
  // Three listings, none and two make a total of 5. "X" has no template, yet it counts and takes
  // its own step, so the progress can still reach 1.
  pool->listSceneTerrain = {{{"A", "B", "A"}}, {{}}, {{"C", "X"}}};
  pool->CallStart();
  EXPECT_EQ(pool->totalObject, 5);
  EXPECT_FLOAT_EQ(pool->GetPercent(), 0.0f);
  // Each fixed step builds one entry, so the progress grows by a fifth at a time, from 0.2 to 1.
  for (int i = 1; i <= 5; ++i) {
    world->Step(0.02f);
    EXPECT_EQ(pool->runTime, i);
    EXPECT_FLOAT_EQ(pool->GetPercent(), static_cast<float>(i) / 5.0f);
  }
  world->Step(0.02f);
  EXPECT_EQ(pool->runTime, 5);
  ASSERT_EQ(pool->listUseTerrain.size(), 3u);
  auto codes = [&](size_t scene) {
    std::vector<std::string> out;
    for (vg::Object* o : pool->listUseTerrain[scene].listTerrain)
      out.push_back(o ? o->GetComponent<TerrainInformation>()->codeTerrain : "-");
    return out;
  };
  EXPECT_EQ(codes(0), (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_TRUE(codes(1).empty());
  EXPECT_EQ(codes(2), (std::vector<std::string>{"C", "-"})) << "a code without a template leaves an empty entry";
  EXPECT_NE(pool->listUseTerrain[0].listTerrain[0], pool->listUseTerrain[0].listTerrain[2]) << "one instance per listing";
  for (vg::Object* o : pool->listUseTerrain[0].listTerrain) EXPECT_FALSE(o->activeSelf());
  EXPECT_EQ(pool->listUseTerrain[0].listTerrain[0]->GetComponent<TerrainInformation>()->listDisplays.size(), 1u);

  // The pool lives on across a scene switch.
  vg::Scenes::Register("test/empty", [](vg::World&) {});
  world->LoadScene("test/empty");
  world->Step(kFrame);
  EXPECT_EQ(world->Find("PoolTerrains"), poolObject);
}

TEST_F(TrackTest, ChainPlacesSegmentsEndToEndAndRecyclesOnePerFrame) {
  BuildPool(Five(), {{"S1", "S2", "S3", "S4", "S5"}});
  MakeChain(4);
  struct ScoreHeard : vg::Component {
    float score = -1;
    int times = 0;
    void Awake() override {
      Listen<events::ScoreChanged>([this](const events::ScoreChanged& e) {
        score = e.score;
        ++times;
      });
    }
  };
  auto* heard = world->CreateObject("ScoreText")->AddComponent<ScoreHeard>();
  Modules::pointRunTerrain = 0;
  chain->ResetTerrain();
  EXPECT_EQ(ChainCodes(), (std::vector<std::string>{"S1", "S2", "S3", "S4"}));
  // Neighbours lie half of each length apart: 0, then 10 + 15 = 25, then 15 + 5 more = 45, then 5
  // + 10 more = 60.
  EXPECT_EQ(ChainZ(), (std::vector<float>{0, 25, 45, 60}));
  Modules::speedGame = 1;
  std::vector<std::string> seen;
  double distance = 0;
  for (int frame = 0; frame < 60 * 20; ++frame) {
    // Taken before the step: a passed head and its replacement at the tail must change places
    // within one frame, so the size is the same afterwards.
    const size_t before = chain->listShowTerrain.size();
    vg::Object* head = chain->listShowTerrain.front();
    world->Step(kFrame);
    distance += 30.0 * Modules::speedGame * kFrame;
    ASSERT_EQ(chain->listShowTerrain.size(), before);
    if (chain->listShowTerrain.front() != head) {
      EXPECT_FALSE(head->activeSelf()) << "the passed segment is hidden";
      seen.push_back(ChainCodes().back());
    }
    // Always end to end.
    auto z = ChainZ();
    for (size_t i = 1; i < z.size(); ++i) {
      float gap = z[i] - z[i - 1];
      float want = 0.5f * (chain->listShowTerrain[i - 1]->GetComponent<TerrainInformation>()->lengthTerrain +
                           chain->listShowTerrain[i]->GetComponent<TerrainInformation>()->lengthTerrain);
      ASSERT_NEAR(gap, want, 1e-3f);
    }
    ASSERT_GT(chain->listShowTerrain.front()->transform.position().z, -0.5f * 30 - 15 - 1);
  }
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 6),
            (std::vector<std::string>{"S5", "S1", "S2", "S3", "S4", "S5"}));
  EXPECT_NEAR(Modules::scorePlayer, distance, 0.5) << "one point per unit run";
  EXPECT_GT(Modules::speedGame, 1.005f) << "the ramp ran meanwhile";
  char shown[16];
  FormatScore7(heard->score, shown);
  // 600 units at speed 1, plus the ramp: the raises of 0.001 at 3, 6 and so on up to 18 s act for
  // 17 + 14 + 11 + 8 + 5 + 2 = 57 s in sum, worth 30 * 0.001 * 57 = 1.71. The 601.71 rounds to
  // 602.
  EXPECT_STREQ(shown, "0000602") << "told to the run's score text";
  EXPECT_LE(heard->times, 603) << "once per whole point, not every frame";
}

TEST_F(TrackTest, AlternativesFollowPercentRanAndNeedAHiddenInstanceOutsideTheNextSegments) {
  struct Case {
    const char* what;
    int percentRan;
    std::vector<std::string> alternatives;
    std::vector<std::string> want;
  };
  // S2 is the only segment with alternatives, so the second place of the chain shows the decision.
  // S4 is due two places later and S1 is already showing; taking either would use up an instance
  // that the chain needs elsewhere.
  const Case cases[] = {
      {"percentRan 0 never swaps", 0, {"S2b"}, {"S1", "S2", "S3", "S4"}},
      {"percentRan 100 always swaps", 100, {"S2b"}, {"S1", "S2b", "S3", "S4"}},
      {"an alternative among the next segments is not taken", 100, {"S4"}, {"S1", "S2", "S3", "S4"}},
      {"an alternative shown earlier in the chain is not taken", 100, {"S1"}, {"S1", "S2", "S3", "S4"}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    world = std::make_unique<vg::World>();
    BuildPool({{"S1"}, {"S2", 20, true, cs.alternatives, cs.percentRan}, {"S3"}, {"S4"}, {"S5"}, {"S2b"}},
              {{"S1", "S2", "S3", "S4", "S5", "S2b"}});
    MakeChain(4);
    chain->ResetTerrain();
    EXPECT_EQ(ChainCodes(), cs.want);
  }
}

TEST_F(TrackTest, SameSeedSameChainAndBothChoicesAtHalfChance) {
  auto run = [&](uint64_t seed) {
    world = std::make_unique<vg::World>();
    vg::Random::Seed(seed);
    BuildPool({{"S1"}, {"S2", 20, true, {"S2b"}, 50}, {"S3"}, {"S4"}, {"S5"}, {"S2b"}},
              {{"S1", "S2", "S3", "S4", "S5", "S2b"}});
    MakeChain(4);
    Modules::statusGame = StatusGame::play;
    Modules::speedGame = 1.5f;
    chain->ResetTerrain();
    std::vector<std::string> added;
    for (int f = 0; f < 60 * 60; ++f) {
      vg::Object* last = chain->listShowTerrain.back();
      world->Step(kFrame);
      if (chain->listShowTerrain.back() != last) added.push_back(ChainCodes().back());
    }
    return added;
  };
  auto a = run(7), b = run(7);
  EXPECT_EQ(a, b);
  std::map<std::string, int> count;
  for (auto& c : a) ++count[c];
  EXPECT_GT(count["S2"], 3);
  EXPECT_GT(count["S2b"], 3);
}

TEST_F(TrackTest, StoredCodesReplayTheirAlternativesThenRandomChoiceReturns) {
  // S2 and S3 have a percentRan of 0, so an alternative in this chain can only come from a stored
  // code, not from the draw.
  BuildPool({{"S1"}, {"S2", 20, true, {"S2b"}, 0}, {"S3", 20, true, {"S3b"}, 0}, {"S4"}, {"S5"}, {"S2b"}, {"S3b"}},
            {{"S1", "S2", "S3", "S4", "S5", "S2b", "S3b"}});
  MakeChain(4);
  // Four stored codes for four segments; "S9" names nothing S3 may turn into.
  Modules::listCodeTerrain = "S1;S2b;S9;S4";
  // Each code is used up by one place, in order, even when it does not fit: "S9" leaves S3 as it
  // is and "S4" still meets S4. The list is then empty.
  chain->ResetTerrain();
  EXPECT_EQ(ChainCodes(), (std::vector<std::string>{"S1", "S2b", "S3", "S4"}));
  EXPECT_TRUE(chain->listCodeTerrain.empty());

  Modules::listCodeTerrain = "S1;S2b";  // two codes: then back to the (0 %) draw
  // S2b has a single instance, so the reset must free the previous chain before it lays the new
  // one; otherwise the stored "S2b" could not be honoured again.
  chain->ResetTerrain();
  EXPECT_EQ(ChainCodes(), (std::vector<std::string>{"S1", "S2b", "S3", "S4"}));
  Modules::listCodeTerrain = "S1;S2;S3b;S4";
  chain->ResetTerrain();
  EXPECT_EQ(ChainCodes(), (std::vector<std::string>{"S1", "S2", "S3b", "S4"}));
}

TEST_F(TrackTest, ResumePointRoundTripsThroughTheStore) {
  BuildPool(Five(), {{"S1", "S2", "S3", "S4", "S5"}});
  MakeChain(4);
  chain->ResetTerrain();
  Modules::speedGame = 1;
  // 100 frames at half a unit each are 50 units, past the 20 of S1, so S2 leads the chain. At
  // under 3 s the speed ramp has not begun.
  for (int f = 0; f < 100; ++f) world->Step(kFrame);  // past one recycle
  const std::vector<std::string> codes = ChainCodes();
  const float headZ = ChainZ().front();
  Modules::UpdateIndexRunTerrain();
  const int index = Modules::indexRunTerrain;
  EXPECT_EQ(index, 1) << "the head is the second segment of the scene";

  Restart();  // the next start of the game loads the five saved values
  EXPECT_EQ(Modules::indexTypeTerrain, 0);
  EXPECT_EQ(Modules::indexRunTerrain, index);
  EXPECT_NEAR(Modules::pointRunTerrain, headZ, 1e-3f);
  EXPECT_EQ(Modules::listCodeTerrain, "S2;S3;S4;S5");
  Modules::gameGuide = "NO";
  Modules::statusGame = StatusGame::menu;
  chain->ResetTerrain();
  EXPECT_EQ(ChainCodes(), codes);
  EXPECT_NEAR(ChainZ().front(), headZ, 1e-3f);
}

TEST_F(TrackTest, ResumePointEdgeCases) {
  BuildPool({{"S1"}, {"S2", 20, false}, {"S3", 20, false}, {"S4"}}, {{"S1", "S2", "S3", "S4"}, {"S1"}});
  // A chain of one segment: exact, at its position.
  MakeChain(1, {0, 1});
  Modules::pointRunTerrain = 7;
  chain->ResetTerrain();
  // x is the scene, y the index of the head in its list and z the head's position. The position
  // comes back unchanged because S1 has supportMenu.
  ResumePoint p = chain->GetPointRunTerrain();
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  EXPECT_FLOAT_EQ(p.z, 7);
  EXPECT_EQ(chain->listCodeTerrain, "S1");

  // Head S2 without supportMenu: the nearest lower segment that has it, at 0, no codes.
  world = std::make_unique<vg::World>();
  BuildPool({{"S1"}, {"S2", 20, false}, {"S3", 20, false}, {"S4"}}, {{"S1", "S2", "S3", "S4"}});
  MakeChain(2);
  // The search goes down the list from the head, index 2, then 1, then 0. The position restarts at
  // 0 and the codes are dropped, because they described a chain that began at another segment.
  Modules::indexRunTerrain = 2;  // head S3, then S4
  Modules::pointRunTerrain = 5;
  chain->ResetTerrain();
  p = chain->GetPointRunTerrain();
  EXPECT_EQ(p.y, 0) << "S3 and S2 lack supportMenu; S1 has it";
  EXPECT_EQ(p.z, 0);
  EXPECT_TRUE(chain->listCodeTerrain.empty());

  // Nothing lower has it: -1, and the saved point stays.
  world = std::make_unique<vg::World>();
  // S3 has supportMenu but stands above the head S2, and the search only goes downwards, so it
  // finds nothing.
  BuildPool({{"S1", 20, false}, {"S2", 20, false}, {"S3"}}, {{"S1", "S2", "S3"}});
  MakeChain(2);
  Modules::indexRunTerrain = 1;
  Modules::pointRunTerrain = 0;
  chain->ResetTerrain();
  // 42 is no index of this scene; it can only still be there if UpdateIndexRunTerrain wrote
  // nothing after a result of -1.
  Modules::indexRunTerrain = 42;
  Modules::UpdateIndexRunTerrain();
  EXPECT_EQ(chain->GetPointRunTerrain().y, -1);
  EXPECT_EQ(Modules::indexRunTerrain, 42);
}

TEST_F(TrackTest, TamperedResumePointStartsTheFirstNormalScene) {
  BuildPool(Five(), {{"S1", "S2", "S3", "S4", "S5"}, {"S5"}});
  MakeChain(2, {0}, {1});
  struct Case { int scene, index; float point; };
  // Each case breaks one value: a scene that does not exist, one that is a bonus scene, an index
  // past the list, a negative index, and a position far beyond the track. One bad value drops the
  // whole point: the result is scene 0, index 0, position 0.
  for (const Case& cs : {Case{7, 0, 0}, Case{1, 0, 0}, Case{0, 99, 0}, Case{0, -3, 0}, Case{0, 1, 1e30f}}) {
    Modules::indexTypeTerrain = cs.scene;
    Modules::indexRunTerrain = cs.index;
    Modules::pointRunTerrain = cs.point;
    chain->ResetTerrain();
    EXPECT_EQ(chain->indexScenesNow, 0);
    EXPECT_EQ(ChainCodes(), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_EQ(ChainZ().front(), 0);
  }
}

TEST_F(TrackTest, SpeedRampKeepsItsScheduleWhilePausedAndStopsAtTheTop) {
  BuildPool(Five(), {{"S1", "S2", "S3", "S4", "S5"}});
  MakeChain(4);
  chain->ResetTerrain();
  const float start = Modules::speedGame;
  // The ramp raises the speed by 0.001 every 3 s of game time; this stops just short of the first
  // raise.
  for (int f = 0; f < 170; ++f) world->Step(kFrame);  // 2.83 s
  EXPECT_FLOAT_EQ(Modules::speedGame, start);
  world->time.timeScale = 0;  // paused: the game clock stands
  for (int f = 0; f < 600; ++f) world->Step(kFrame);
  EXPECT_FLOAT_EQ(Modules::speedGame, start);
  world->time.timeScale = 1;
  for (int f = 0; f < 12; ++f) world->Step(kFrame);  // 3.03 s of game time
  EXPECT_NEAR(Modules::speedGame, start + 0.001f, 1e-6f);
  Modules::statusGame = StatusGame::menu;  // not playing: no rise, the schedule goes on
  // Game time goes from 3.03 to 6.03 s, so the raise due at 6 s falls into the menu and is lost.
  for (int f = 0; f < 180; ++f) world->Step(kFrame);
  EXPECT_NEAR(Modules::speedGame, start + 0.001f, 1e-6f);
  Modules::statusGame = StatusGame::play;
  // Up to 9.03 s, which holds just the raise due at 9 s. Making up for the lost one would give
  // start + 0.003.
  for (int f = 0; f < 180; ++f) world->Step(kFrame);
  EXPECT_NEAR(Modules::speedGame, start + 0.002f, 1e-6f);
  // Already above the top of 1.5: the next raise has to bring it back to 1.5 exactly, not leave it
  // where it is.
  Modules::speedGame = 1.5005f;
  for (int f = 0; f < 180 * 3; ++f) world->Step(kFrame);
  EXPECT_FLOAT_EQ(Modules::speedGame, 1.5f) << "passing the top clamps it and ends the ramp";
  // Two more periods below the top: the speed stays, so the end of the ramp is final and not
  // decided anew at each period.
  Modules::speedGame = 1.2f;
  for (int f = 0; f < 180 * 2; ++f) world->Step(kFrame);
  EXPECT_FLOAT_EQ(Modules::speedGame, 1.2f);
}

TEST_F(TrackTest, SpreadOutResetShowsTenObjectsPerFrame) {
  // S1 gets 25 displays and 5 insteads, 30 objects in all and so several frames' share of ten.
  BuildPool({{"S1", 20, true, {}, 0, 25, 5}, {"S2"}}, {{"S1", "S2"}});
  MakeChain(1);
  auto* info = pool->listUseTerrain[0].listTerrain[0]->GetComponent<TerrainInformation>();
  ASSERT_EQ(info->listDisplays.size(), 25u);
  ASSERT_EQ(info->listInsteads.size(), 5u);
  for (vg::Object* i : info->listInsteads) i->SetActive(true);
  for (vg::Object* d : info->listDisplays) d->SetActive(false);
  chain->pointCodeTerrain = 50;  // beyond rangeTakeOff, so the items may show at the menu
  chain->AddNewTerrain(true);
  auto started = [&] {
    int n = 0;
    for (vg::Object* d : info->listDisplays) n += d->GetComponent<ItemInformation>()->startNow ? 1 : 0;
    return n;
  };
  auto insteadsHidden = [&] {
    int n = 0;
    for (vg::Object* i : info->listInsteads) n += i->activeSelf() ? 0 : 1;
    return n;
  };
  EXPECT_EQ(started(), 0);
  Modules::statusGame = StatusGame::menu;  // the chain stands still meanwhile
  world->Step(kFrame);
  // Each frame does ten steps: 5 + 1 + 4 here, then ten displays to reach 14, ten more to reach
  // 24, and the last one in the fourth frame.
  EXPECT_EQ(insteadsHidden(), 5);
  EXPECT_EQ(started(), 4) << "5 insteads, one step to change phase, 4 displays";
  world->Step(kFrame);
  EXPECT_EQ(started(), 14);
  world->Step(kFrame);
  EXPECT_EQ(started(), 24);
  world->Step(kFrame);
  EXPECT_EQ(started(), 25);
  EXPECT_FALSE(info->startReset);
  // The first segment of a run is set up at once.
  for (vg::Object* d : info->listDisplays) d->GetComponent<ItemInformation>()->startNow = false;
  // Emptying the list, hiding the instance and going back to code 0 lets the same segment be added
  // as if the run began here.
  chain->listShowTerrain.clear();
  info->gameObject()->SetActive(false);
  chain->runCodeTerrain = 0;
  // false does the whole reset within the call, so the count is full without a step.
  chain->AddNewTerrain(false);
  EXPECT_EQ(started(), 25);
}

TEST_F(TrackTest, CrashSlideMovesTheTrackThreeUnitsBack) {
  BuildPool(Five(), {{"S1", "S2", "S3", "S4", "S5"}});
  MakeChain(4);
  chain->ResetTerrain();
  Modules::statusGame = StatusGame::over;
  int frames = 0;
  while (!Modules::runGameOverEffect && frames < 100) {
    world->Step(kFrame);
    ++frames;
  }
  // 3.25 units in 13 frames are 0.25 a frame: twelve reach 3, the thirteenth goes past it and ends
  // the slide. The frame that crosses the mark is not cut back, hence 3.25 instead of 3.
  EXPECT_EQ(frames, 13);
  EXPECT_NEAR(ChainZ().front(), 3.25f, 1e-4f);
  world->Step(kFrame);
  EXPECT_NEAR(ChainZ().front(), 3.25f, 1e-4f) << "once done the track stays";
}

TEST_F(TrackTest, TutorialCyclesTheFirstSegmentsAndScoresNothing) {
  BuildPool(Five(), {{"S1", "S2", "S3", "S4", "S5"}});
  MakeChain(3);
  Modules::gameGuide = "YES";
  chain->ResetTerrain();
  Modules::speedGame = 1.5f;
  std::vector<std::string> added;
  for (int f = 0; f < 60 * 10; ++f) {
    vg::Object* last = chain->listShowTerrain.back();
    world->Step(kFrame);
    if (chain->listShowTerrain.back() != last) added.push_back(ChainCodes().back());
  }
  ASSERT_GE(added.size(), 4u);
  for (auto& c : added) EXPECT_TRUE(c == "S1" || c == "S2" || c == "S3") << c;
  EXPECT_EQ(Modules::scorePlayer, 0);
}

TEST_F(TrackTest, SceneSwitchesAndTheBonusRoad) {
  BuildPool(Five(), {{"S1", "S2", "S3"}, {"S4", "S5"}, {"S1", "S3", "S5"}, {"S2", "S4", "S1"}});
  MakeChain(2, {0, 1, 2}, {3});
  chain->ResetTerrain();
  struct BannerHeard : vg::Component {
    int turns = 0;
    void Awake() override {
      Listen<events::BonusRoadTurned>([this](const events::BonusRoadTurned&) { ++turns; });
    }
  };
  auto* banners = world->CreateObject("Banner")->AddComponent<BannerHeard>();
  world->Step(0);  // the chain starts: it hears the hero's flight
  // A balloon flight at its top always changes to a different normal scene.
  world->events().Publish(events::BalloonAtTop{});
  EXPECT_NE(chain->indexScenesNow, 0);
  // -1 asks for a random scene; twenty draws make it likely that a repeat of the current scene or
  // a slip into bonus scene 3 would show.
  for (int i = 0; i < 20; ++i) {
    const int before = chain->indexScenesNow;
    chain->SetNewScene(-1);
    EXPECT_NE(chain->indexScenesNow, before);
    EXPECT_NE(chain->indexScenesNow, 3);
  }
  chain->SetNewScene(1);
  ASSERT_EQ(chain->indexScenesNow, 1);
  Modules::speedGame = 1.2f;
  chain->SetBonusScene();
  EXPECT_EQ(chain->indexScenesNow, 3);
  EXPECT_EQ(chain->runFront, -1);
  EXPECT_EQ(Modules::speedGame, 0);
  EXPECT_EQ(chain->maxShowTerrainFront, 3);
  // Laid from the end of the list backwards, toward -z; only three segments exist.
  EXPECT_EQ(ChainCodes(), (std::vector<std::string>{"S1", "S4", "S2"}));
  // S1 and S4 are 20 long, S2 is 30: 0, then 10 + 10 back to -20, then 10 + 15 further back to
  // -45.
  EXPECT_EQ(ChainZ(), (std::vector<float>{0, -20, -45}));
  // The speed climbs after timeShowChest and the chain runs toward +z until it turns.
  Modules::statusGame = StatusGame::bonusEffect;
  Modules::useBonus = true;
  for (int f = 0; f < 60 * 5 && chain->runFront < 0; ++f) world->Step(kFrame);
  EXPECT_EQ(chain->runFront, 1);
  EXPECT_TRUE(Modules::startBonusRoad);
  EXPECT_EQ(banners->turns, 1) << "the bonus-road banner as it turns";
  EXPECT_FLOAT_EQ(Modules::speedGame, 1.2f);
  // Forward through the rest of the list; past its end the chain shrinks.
  Modules::statusGame = StatusGame::play;
  size_t smallest = chain->listShowTerrain.size();
  // Ten seconds at 36 units a second are 360, while the whole bonus list is 70 long. It does not
  // wrap like a normal scene, so the chain runs empty.
  for (int f = 0; f < 60 * 10; ++f) {
    world->Step(kFrame);
    smallest = std::min(smallest, chain->listShowTerrain.size());
  }
  EXPECT_EQ(smallest, 0u);
  // The end of the bonus road returns to the normal scene it left.
  Modules::useBonus = false;
  chain->SetNewScene(-1);
  EXPECT_EQ(chain->indexScenesNow, 1);
  EXPECT_EQ(chain->runFront, 1);
  EXPECT_EQ(chain->listShowTerrain.size(), 2u);
}

TEST(TrackScoreText, SevenDigitsRoundedHalvesToEven) {
  struct Case { float score; const char* text; };
  // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Seven digits are a minimum
  // width: a larger number is printed in full, and a negative one counts as 0.
  const Case cases[] = {{0, "0000000"},       {1234, "0001234"},     {2.5f, "0000002"},   {3.5f, "0000004"},
                        {1234.4f, "0001234"}, {9999999, "9999999"}, {12345678, "12345678"}, {-3, "0000000"}};
  for (const Case& c : cases) {
    char buf[16];
    FormatScore7(c.score, buf);
    EXPECT_STREQ(buf, c.text) << c.score;
  }
}

}  // namespace
}  // namespace velgrim

namespace velgrim {
namespace {

// The panel that counts down to the next score to beat.
class ScorePanel : public TrackTest {
 protected:
  void SetUp() override {
    TrackTest::SetUp();
    BuildPool(Five(), {{"S1", "S2", "S3", "S4", "S5"}});
    MakeChain(4);
    auto panelParts = [](vg::World& w, const char* name) {
      vg::Object* root = w.CreateObject(name);
      w.CreateObject("Avatar", root)->AddComponent<vg::ui::Image>()->texture = 77;
      w.CreateObject("TextHighScore", root)->AddComponent<vg::ui::Text>();
      return root;
    };
    // Copies panelParts into the factory, because it is a local of SetUp and the factory is kept
    // beyond this call.
    vg::Templates::Register("test/EffectAvatar", [=](vg::World& w) { return panelParts(w, "test/EffectAvatar"); });
    panel = panelParts(*world, "PanelHighScoreNow");
    Modules::panelHighScoreNow = panel;
    remaining = world->CreateObject("TextHighScoreValue");
    remaining->AddComponent<vg::ui::Text>();
    Modules::textHighScore = remaining;
    effects = world->CreateObject("Effects");
    chain->containEffectAvatar = effects;
    chain->effectAvatar = world->Instantiate("test/EffectAvatar");
    chain->effectAvatar->SetActive(false);
    Modules::iconAvatarNull = 5;
    chain->ResetTerrain();
    // Half a point a frame. The panel tests end before 3 s, so the ramp leaves that figure alone.
    Modules::speedGame = 1;
  }
  std::string Remaining() const { return remaining->GetComponent<vg::ui::Text>()->text(); }
  std::string Name() const { return panel->Find("TextHighScore")->GetComponent<vg::ui::Text>()->text(); }
  // Effects showing (a copy whose second is over stays, hidden, for the next one).
  int Effects() const {
    int n = 0;
    for (vg::Object* c : effects->children()) n += c->activeSelf() ? 1 : 0;
    return n;
  }
  vg::Object* panel = nullptr;
  vg::Object* remaining = nullptr;
  vg::Object* effects = nullptr;
};

TEST_F(ScorePanel, WithoutRivalsCountsDownToTheBestScoreThenCelebrates) {
  Modules::totalScoreNow = 20;
  world->Step(kFrame);
  // The points still missing, said as such.
  EXPECT_EQ(Remaining(), "20 TO GO");  // 0.5 run: 19.5 rounds to the even 20
  for (int f = 0; f < 30; ++f) world->Step(kFrame);
  EXPECT_EQ(Remaining(), "4 TO GO");  // 4.5 left, to the even 4
  // 43 frames make 21.5 points, past the 20: the panel goes and the effect appears.
  for (int f = 0; f < 12; ++f) world->Step(kFrame);
  EXPECT_FALSE(panel->activeSelf());
  ASSERT_EQ(Effects(), 1);
  EXPECT_EQ(effects->GetChild(0)->Find("TextHighScore")->GetComponent<vg::ui::Text>()->text(),
            AllLanguages::Text(AllLanguages::playHighScore, 0));
  EXPECT_EQ(effects->GetChild(0)->Find("Avatar")->GetComponent<vg::ui::Image>()->texture, 77u);
  for (int f = 0; f < 62; ++f) world->Step(kFrame);
  EXPECT_EQ(Effects(), 0) << "the effect is gone after 1 s";
  // The next one shows the same copy again: nothing is built during play.
  chain->CreateEffectAvatar(9, "again");
  EXPECT_EQ(Effects(), 1);
  EXPECT_EQ(effects->childCount(), 1);
  EXPECT_EQ(effects->GetChild(0)->Find("TextHighScore")->GetComponent<vg::ui::Text>()->text(), "again");
}

TEST_F(ScorePanel, RivalsArePassedLastFirst) {
  Modules::fbHighScore = {60, 30};  // best first: the last is the next to pass
  Modules::fbNameEnemy = {"bob", "amy"};
  Modules::fbAvatarEnemy = {"Null", "Null"};
  Modules::totalScoreNow = 30;
  panel->Find("TextHighScore")->GetComponent<vg::ui::Text>()->SetText("AMY");
  // amy, the last entry with 30, is passed at 30.5. That entry leaves the score and name lists
  // together, and the panel moves on to bob with 60; the names are shown in capitals.
  for (int f = 0; f < 61; ++f) world->Step(kFrame);  // 30.5 run
  EXPECT_EQ(Name(), "BOB");
  EXPECT_EQ(Modules::totalScoreNow, 60);
  EXPECT_EQ(Modules::fbHighScore, std::vector<float>{60});
  EXPECT_EQ(Modules::fbNameEnemy, std::vector<std::string>{"bob"});
  EXPECT_EQ(panel->Find("Avatar")->GetComponent<vg::ui::Image>()->texture, 5u) << "the empty avatar until loaded";
  ASSERT_EQ(Effects(), 1);
  EXPECT_EQ(effects->GetChild(0)->Find("TextHighScore")->GetComponent<vg::ui::Text>()->text(), "AMY");
  // 121 frames in all make 60.5 points, past bob's 60, which empties both lists.
  for (int f = 0; f < 60; ++f) world->Step(kFrame);
  EXPECT_FALSE(panel->activeSelf()) << "the last rival passed";
  EXPECT_TRUE(Modules::fbHighScore.empty());
  EXPECT_TRUE(Modules::fbNameEnemy.empty());
}

TEST_F(ScorePanel, EffectsWithinAFifthOfASecondAreDropped) {
  world->Step(kFrame);
  // Both come in the same frame: the second is dropped, not queued, or the count below would reach
  // 3.
  chain->CreateEffectAvatar(1, "a");
  chain->CreateEffectAvatar(2, "b");
  EXPECT_EQ(Effects(), 1);
  // 13 frames are 0.217 s, past the fifth of a second. The first effect lasts 1 s and is still
  // showing, so a second copy is needed.
  for (int f = 0; f < 13; ++f) world->Step(kFrame);
  chain->CreateEffectAvatar(3, "c");
  EXPECT_EQ(Effects(), 2);
}

}  // namespace
}  // namespace velgrim
