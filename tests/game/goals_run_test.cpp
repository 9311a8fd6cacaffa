// A run's mission tokens and challenge letters: counted as the hero takes them, the reached
// goal saved as the last one done, and its reward told to the scene.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "game/core/game_events.h"
#include "game/goals/run_goals.h"
#include "state_fixture.h"

namespace velgrim {
namespace {

// Feeds item pickups to a world that holds one RunGoals component and checks what follows: the
// counters and panels in the Modules statics, the completion event with its reward, and the texts
// left after a restart. Each test first sets a goal's text and its separate fields by hand, then
// calls Take as the hero would. RewardsHeard plays the scene's part and keeps each completion
// event as a pair of reward kind and amount.
struct RewardsHeard : vg::Component {
  std::vector<std::pair<int, int>> missions, challenges;
  void Awake() override {
    Listen<events::MissionCompleted>([this](const events::MissionCompleted& e) { missions.emplace_back(e.rewardKind, e.amount); });
    Listen<events::ChallengeCompleted>(
        [this](const events::ChallengeCompleted& e) { challenges.emplace_back(e.rewardKind, e.amount); });
  }
};

class RunGoalsTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    RunStartupLoad();
    world.MakeCurrent();
    world.CreateObject("Goals")->AddComponent<RunGoals>();
    heard = world.CreateObject("Rewards")->AddComponent<RewardsHeard>();
    Modules::panelMissions = world.CreateObject("PanelMissions");
    Modules::panelChallenge = world.CreateObject("PanelChallenge");
  }
  // A mission token carries no letter and index -1; a challenge letter carries its place in the
  // word, counted from 0.
  void Take(TypeItems kind, std::string_view letter = {}, int index = -1) {
    world.events().Publish(events::ItemCollected{kind, {}, letter, index});
  }
  vg::World world;
  RewardsHeard* heard = nullptr;
};

TEST_F(RunGoalsTest, TheLastTokenCompletesTheMissionAndSavesIt) {
  Modules::dataMissionsUse = "1;13;3;1;15";
  Modules::totalItemMissions = 3;
  // Kind 1 and amount 15 repeat the last two parts of the text above, and the completion event
  // must carry this same pair.
  Modules::indexBonusMissions = 1;
  Modules::totalBonusMissions = 15;
  Take(TypeItems::missions);
  Take(TypeItems::missions);
  EXPECT_EQ(Modules::runItemMissions, 2);
  EXPECT_TRUE(Modules::panelMissions->activeSelf());
  EXPECT_TRUE(heard->missions.empty());
  Take(TypeItems::missions);
  EXPECT_EQ(heard->missions, (std::vector<std::pair<int, int>>{{1, 15}}));
  EXPECT_FALSE(Modules::panelMissions->activeSelf());
  EXPECT_FALSE(Modules::newMissions);
  Restart();
  EXPECT_EQ(Modules::dataMissionsUse, "");
  EXPECT_EQ(Modules::dataMissionsOld, "1;13;3;1;15");
}

TEST_F(RunGoalsTest, ChallengeLettersCountOnlyInTheirOrder) {
  Modules::dataChallengeUse = "RUN;4;7";
  Modules::listTextRequire = {"R", "U", "N"};
  Modules::indexBonusChallenge = 4;
  Modules::totalBonusChallenge = 7;
  Take(TypeItems::challenge, "U", 1);  // out of order: not counted
  EXPECT_TRUE(Modules::listTextColect.empty());
  Take(TypeItems::challenge, "R", 0);
  EXPECT_TRUE(Modules::panelChallenge->activeSelf());
  // 130 steps of 1/60 second are about 2.17 seconds, just past the time the panel stays up.
  for (int i = 0; i < 130; ++i) world.Step(1.0f / 60);
  EXPECT_FALSE(Modules::panelChallenge->activeSelf()) << "shown for two seconds";
  Take(TypeItems::challenge, "U", 1);
  Take(TypeItems::challenge, "N", 2);
  EXPECT_EQ(Modules::listTextColect, (StringList{"R", "U", "N"}));
  EXPECT_EQ(heard->challenges, (std::vector<std::pair<int, int>>{{4, 7}}));
  Restart();
  EXPECT_EQ(Modules::dataChallengeOld, "RUN;4;7");
  EXPECT_EQ(Modules::dataChallengeUse, "");
}

}  // namespace
}  // namespace velgrim
