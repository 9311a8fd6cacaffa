// The balloon flight and the bonus road on real physics, over a real bonus-road segment: the
// trap plate's phases, a plate that drops the hero and so ends the bonus road, bonus boxes
// paid through the wallet, and the balloon that climbs, turns the scenery and lands.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/store/settings_store.h"
#include "engine/store_test_util.h"
#include "game/core/game_events.h"
#include "game/runner/character_body.h"
#include "game/runner/character_data.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_controller.h"
#include "game/state/modules.h"
#include "game/state/run_tuning.h"
#include "game/state/save_load_data.h"
#include "game/track/bonus_road_down.h"
#include "game/track/item_kinds.h"
#include "game/track/terrain_information.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "game/track/track_layout.h"

namespace velgrim {
namespace {

constexpr float kFrame = 1.0f / 60;

struct Heard : vg::Component {
  std::vector<std::string> said;
  std::vector<BonusBoxReward> boxes;
  void Awake() override {
    Listen<events::BalloonAtTop>([this](const events::BalloonAtTop&) { said.push_back("top"); });
    Listen<events::BalloonLanded>([this](const events::BalloonLanded&) { said.push_back("landed"); });
    Listen<events::BonusRoadLeft>([this](const events::BonusRoadLeft&) { said.push_back("left"); });
    Listen<events::BonusBoxOpened>([this](const events::BonusBoxOpened& e) { boxes.push_back({e.reward, e.amount}); });
  }
};

// A real bonus-road segment (the first of the bonus scene, a trap plate in the middle lane at
// its centre) with the hero standing on the road.
struct BonusRoadFixture : ::testing::Test {
  vgtest::TempDir dir;
  vg::World world;
  HeroController* hero = nullptr;
  Heard* heard = nullptr;
  vg::Object* segment = nullptr;
  const SegmentDef* def = nullptr;

  void SetUp() override {
    Modules::ResetToInitialValues();
    std::string error;
    ASSERT_TRUE(vg::Settings::Open(dir.path(), &error)) << error;
    SaveLoadData::khoaBiMat = SaveLoadData::BuiltInKey();
    vg::Random::Seed(11);
    vg::PhysicsWorld::Of(world);
    heard = world.CreateObject("Heard")->AddComponent<Heard>();
    const TrackContent& content = GameTrackContent();
    def = &content.segments.at("B01");
    ASSERT_FALSE(def->traps.empty());
    RegisterTrackTemplates(content);
    segment = BuildSegment(world, content, *def);
    segment->GetComponent<TerrainInformation>()->GetStart();
    // A built hero: its clips drive the balloon's climb.
    RegisterRunnerTemplates(world);
    const CharacterCatalog& cat = GameCharacters();
    hero = BuildHero(world, cat.characters.front(), cat.boards.front());
    Modules::mainCharacter = hero->gameObject();
    vg::Object* enemy = world.CreateObject("Chaser");
    world.CreateObject("Body", enemy);
    enemy->AddComponent<EnemyController>()->ReStart(false);
    Modules::gameGuide = "NO";
    Modules::statusGame = StatusGame::play;
    hero->SetupShowMenu(0);
    hero->ReStart();
  }
  void TearDown() override {
    vg::Settings::Close();
    Modules::ResetToInitialValues();
  }

  void Run(float seconds) {
    for (int i = 0, n = static_cast<int>(std::lround(seconds / kFrame)); i < n; ++i) world.Step(kFrame);
  }
  vg::Vec3 At() const { return hero->transform().position(); }
  void StandIn(int lane) {
    hero->transform().SetPosition({LaneX(lane), 1, 0});
    Run(0.3f);
  }
  BonusRoadDown* Plate() const {
    vg::Object* plate = segment->Find("Displays/TrapPlate");
    return plate ? plate->Find("Slab")->GetComponent<BonusRoadDown>() : nullptr;
  }
  // A live pickup where the hero stands.
  vg::Object* ItemAtHero(TypeItems kind) {
    vg::Object* item = BuildItem(world, nullptr, kind, "bonus");
    item->transform.SetPosition(At() + vg::Vec3{0, 0.5f, 0});
    item->GetComponent<ItemInformation>()->CallStart();
    return item;
  }
};

TEST_F(BonusRoadFixture, ThePlateDipsSpringsBackPausesAndDropsOncePerPass) {
  // Away from the hero, so only the calls below set it off.
  StandIn(1);
  BonusRoadDown* trap = Plate();
  ASSERT_NE(trap, nullptr);
  vg::Object* plate = segment->Find("Displays/TrapPlate");
  vg::Object* someone = world.CreateObject("Someone");
  trap->Trigger(someone);
  EXPECT_FALSE(trap->statusRun()) << "only the hero sets it off";
  someone->layer = vg::Layers::kHero;
  trap->Trigger(someone);
  ASSERT_TRUE(trap->statusRun());

  auto y = [&] { return plate->transform.localPosition.y; };
  Run(0.2f + kFrame);
  EXPECT_NEAR(y(), -3.2f, 0.3f) << "the dip";
  EXPECT_FALSE(trap->GetStatusTrap());
  trap->Trigger(someone);  // a second landing in the same pass
  Run(0.4f + kFrame);
  EXPECT_NEAR(y(), 0.0f, 0.3f) << "back up";
  EXPECT_FALSE(trap->GetStatusTrap()) << "it still carries the hero";
  Run(0.5f + 2 * kFrame);
  ASSERT_TRUE(trap->GetStatusTrap()) << "the drop starts within 0.1 to 0.5 s";
  Run(2.1f);
  EXPECT_FALSE(trap->GetStatusTrap());
  EXPECT_LT(y(), -100.0f) << "about 140 units down, and there it stays";
  Run(1);
  EXPECT_LT(y(), -100.0f);

  // The segment's next pass puts it back, ready again; a pass cut short during the pause
  // drops nothing.
  segment->GetComponent<TerrainInformation>()->Restart(false);
  segment->SetActive(false);
  segment->SetActive(true);
  EXPECT_FLOAT_EQ(y(), 0.0f);
  EXPECT_FALSE(trap->statusRun());
  trap->Trigger(someone);
  Run(0.7f);
  plate->SetActive(false);
  plate->SetActive(true);
  Run(1.0f);
  EXPECT_FALSE(trap->GetStatusTrap());
  EXPECT_FALSE(trap->statusRun());
}

TEST_F(BonusRoadFixture, ThePlateTheHeroLandsOnDropsItAndEndsTheBonusRoad) {
  Modules::useBonus = true;
  StandIn(0);  // on the plate: the landing sets it off
  BonusRoadDown* trap = Plate();
  ASSERT_TRUE(trap->statusRun());
  Run(0.4f);
  EXPECT_GT(At().y, -1.0f) << "carried through the dip and the spring back";
  EXPECT_TRUE(Modules::useBonus);
  bool fellThrough = false;
  for (int i = 0; i < 300 && heard->said.empty(); ++i) {
    world.Step(kFrame);
    fellThrough = fellThrough || (trap->GetStatusTrap() && At().y < -4);
  }
  EXPECT_TRUE(fellThrough) << "the hero goes down with the dropping plate";
  ASSERT_EQ(heard->said, std::vector<std::string>{"left"}) << "the fall through ended the bonus road";
  EXPECT_FALSE(Modules::useBonus);
  EXPECT_EQ(Modules::statusGame, StatusGame::play) << "the run goes on";
  EXPECT_NEAR(At().y, hero->jumpCableHeight, 1.0f) << "dropped in from high up";
  EXPECT_NEAR(At().x, 0, 0.01f);
  // No jump until it has landed.
  Run(0.1f);
  const float before = At().y;
  hero->MoveUp(false);
  Run(0.2f);
  EXPECT_LT(At().y, before);
}

TEST_F(BonusRoadFixture, BoxesPayOneOfTheFourBundlesThroughTheWalletAndEndTheRoad) {
  // Each box drops the hero back in the middle lane, onto the plate: it holds here.
  Plate()->percentPlay = 0;
  StandIn(-1);
  const std::map<Balance, int> bundles = {
      {Balance::keys, 15}, {Balance::hoverboards, 15}, {Balance::headStarts, 10}, {Balance::scoreBoosters, 7}};
  std::set<Balance> seen;
  for (int box = 0; box < 16; ++box) {
    Modules::useBonus = true;
    Modules::statusGame = StatusGame::play;
    const int coins = Modules::totalCoin;
    heard->boxes.clear();
    heard->said.clear();
    ItemAtHero(TypeItems::boxBonus);
    for (int i = 0; i < 60 && heard->said.empty(); ++i) world.Step(kFrame);
    ASSERT_EQ(heard->boxes.size(), 1u) << "box " << box;
    const BonusBoxReward got = heard->boxes.front();
    ASSERT_TRUE(bundles.count(got.kind)) << "box " << box;
    EXPECT_EQ(got.amount, bundles.at(got.kind));
    EXPECT_EQ(Modules::totalCoin, coins) << "never coins";
    EXPECT_EQ(heard->said, std::vector<std::string>{"left"});
    seen.insert(got.kind);
    Run(2.5f);  // down onto the road again
  }
  EXPECT_EQ(seen.size(), 4u) << "every bundle comes up";
  // Paid through the wallet: on disk at once.
  const int keys = Modules::totalKey;
  Modules::ResetToInitialValues();
  vg::Settings::Close();
  std::string error;
  ASSERT_TRUE(vg::Settings::Open(dir.path(), &error));
  EXPECT_EQ(SaveLoadData::LoadData("SaveKey", true), std::to_string(keys));

  // Off the bonus road a box does nothing.
  Modules::useBonus = false;
  heard->boxes.clear();
  ItemAtHero(TypeItems::boxBonus);
  Run(0.2f);
  EXPECT_TRUE(heard->boxes.empty());
}

TEST_F(BonusRoadFixture, TheBalloonClimbsTurnsTheSceneryAtTheTopWithoutHoveringAndLands) {
  StandIn(1);
  ItemAtHero(TypeItems::balloon);
  Run(0.1f);
  ASSERT_EQ(Modules::statusGame, StatusGame::flyScene);
  EXPECT_EQ(Modules::distanceEnemy, 2) << "the chaser is sent far";
  EXPECT_NE(hero->gameObject()->Find("Item balloon"), nullptr) << "the hero carries a balloon";
  float top = 0;
  int framesAtTop = 0;
  for (int i = 0; i < 60 * 20 && heard->said.size() < 2; ++i) {
    world.Step(kFrame);
    top = std::max(top, At().y);
    if (At().y >= hero->balloonHeight - 1e-4f) ++framesAtTop;
  }
  EXPECT_NEAR(top, hero->balloonHeight, 0.5f);
  EXPECT_LE(framesAtTop, 2) << "the fall starts in the frame the top is reached";
  ASSERT_EQ(heard->said, (std::vector<std::string>{"top", "landed"}));
  EXPECT_NEAR(At().y, 0, 1.5f);
  for (int i = 0; i < 60 * 3 && Modules::statusGame != StatusGame::play; ++i) world.Step(kFrame);
  EXPECT_EQ(Modules::statusGame, StatusGame::play) << "running again after the landing";
  Run(3.2f);
  EXPECT_EQ(hero->gameObject()->Find("Item balloon"), nullptr);
}

}  // namespace
}  // namespace velgrim
