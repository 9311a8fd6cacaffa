// The daily goals between runs, against a scripted loopback server: what is asked, which
// replies become offers, what a bad or late reply leaves, taking an offer on, dropping it and
// the rule that the goal completed last comes back only on a new day.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/ui.h"
#include "game/state/wallet.h"
#include "game/goals/goal_dialog.h"
#include "game/state/profile.h"
#include "goals_fixture.h"
#include "scores_fixture.h"

namespace velgrim {
namespace {

using scorestest::HttpReply;
using scorestest::Responder;
using View = GoalsController::Shown;

constexpr const char* kMission = "M01;2025-03-07;2;3;0;250";
constexpr const char* kChallenge = "C01;2025-03-07;RUN;2;1,3";

class GoalOffersTest : public GoalsTest {
 protected:
  GoalDialog* Dialog(const char* name) { return ScreenStack::Current()->Find<GoalDialog>(name); }
  bool Press(const char* button) { return vg::ui::ClickByPath(*world, button); }
  static bool Visible(vg::Object* o) { return velgrim::Shown(o); }
};

TEST_F(GoalOffersTest, EachGoalIsAskedForWithItsTableAndTheFirstOfferIsTakenOnAtOnce) {
  Responder server({{HttpReply(200, kMission)}});
  StartGame(server.base());
  ASSERT_TRUE(WaitForReplies());

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  auto asked = [&](const std::string& line, const std::string& body) {
    return std::any_of(requests.begin(), requests.end(), [&](const std::string& r) {
      return r.rfind(line, 0) == 0 && r.substr(r.find("\r\n\r\n") + 4) == body;
    });
  };
  EXPECT_TRUE(asked("POST /GetMissions.php ", "table=MissionsQelt"));
  EXPECT_TRUE(asked("POST /GetChallenge.php ", "table=ChallengeQelt"));

  // The mission reply is no challenge (it has six fields).
  EXPECT_EQ(ShownOf(Goal::missions), View::active);
  EXPECT_EQ(ShownOf(Goal::challenge), View::noContent);
  EXPECT_TRUE(goals->state(Goal::missions).badge) << "a new mission, not looked at yet";
  EXPECT_EQ(Modules::dataMissionsUse, kMission);
  EXPECT_EQ(SaveLoadData::LoadData("SaveDataMissions", true), kMission);
  EXPECT_EQ(Modules::indexItemMissions, 2);
  EXPECT_EQ(Modules::totalItemMissions, 3);
  EXPECT_EQ(Modules::indexBonusMissions, 0);
  EXPECT_EQ(Modules::totalBonusMissions, 250);
  EXPECT_FALSE(Modules::autoGetMissions);
}

TEST_F(GoalOffersTest, ABadReplyShowsNoContentCountsNothingAndKeepsWhatIsSaved) {
  struct Case {
    const char* what;
    std::string reply;  // a whole HTTP response; empty: nothing listens at the address
  };
  const Case cases[] = {
      {"a failed request, whatever its body", HttpReply(500, kMission)},
      {"a refusal", HttpReply(400, "Refused: unknown table")},
      {"an empty reply", HttpReply(200, "")},
      {"null", HttpReply(200, "null")},
      {"five fields", HttpReply(200, "M01;2025-03-07;2;3;0")},
      {"seven fields", HttpReply(200, std::string(kMission) + ";1")},
      {"a count that is no number", HttpReply(200, "M01;2025-03-07;2;three;0;250")},
      {"a token kind the game does not have", HttpReply(200, "M01;2025-03-07;9;3;0;250")},
      {"a line end after the last number", HttpReply(200, std::string(kMission) + "\n")},
      {"an id the saved goal could not keep", HttpReply(200, "M_01;2025-03-07;2;3;0;250")},
      {"no server", ""},
  };
  // A player who completed yesterday's goals and has coins and keys.
  const std::string done = "M00;2025-03-06;1;5;1;2";
  Modules::dataMissionsOld = done;
  Modules::dataChallengeOld = "C00;2025-03-06;CITY;1;1,3";
  SaveProfile(Modules::dataMissionsOld, Modules::dataChallengeOld);
  Modules::newMissions = Modules::newChallenge = true;  // a new day: even the same goal would do
  Wallet::Grant(Balance::coins, 700);
  const int coins = Modules::totalCoin, keys = Modules::totalKey;
  const size_t paid = GoalsController::RewardsPaid().size();

  Responder first({{HttpReply(200, "null")}});
  StartGame(first.base());
  ASSERT_TRUE(WaitForReplies());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Responder> server;
    if (!c.reply.empty()) server = std::make_unique<Responder>(std::vector<Responder::Answer>{{c.reply}});
    SetScoreServerBase(server ? server->base() : "http://127.0.0.1:1/");
    Publish(events::RunReset{});  // the main page's next reset asks again
    ASSERT_TRUE(WaitForReplies());

    EXPECT_EQ(ShownOf(Goal::missions), View::noContent);
    EXPECT_FALSE(goals->state(Goal::missions).badge);
    EXPECT_EQ(Modules::dataMissionsUse, "");
    // Nothing lies on the track for it and nothing is counted.
    Publish(events::ItemCollected{TypeItems::missions, {}});
    EXPECT_EQ(Modules::runItemMissions, 0);
    EXPECT_EQ(GoalsController::RewardsPaid().size(), paid);
  }
  EXPECT_EQ(SaveLoadData::LoadData("SaveDataMissionsOld", true), done);
  EXPECT_EQ(SaveLoadData::LoadData("SaveDataMissions", true), "");
  EXPECT_EQ(Modules::totalCoin, coins);
  EXPECT_EQ(Modules::totalKey, keys);
}

TEST_F(GoalOffersTest, ASlowReplyShowsNoContentUntilItComesHoweverLongItTakes) {
  // 0.6 s of real time at 0.1 s of game time a frame: the game waits far beyond its 10 s of checks.
  Responder server({{HttpReply(200, kChallenge), 600}});
  StartGame(server.base());
  world->Step(0.1f);
  EXPECT_EQ(ShownOf(Goal::challenge), View::noContent);
  EXPECT_TRUE(goals->state(Goal::challenge).waiting);
  ASSERT_TRUE(WaitForReplies(10, 0.1f));
  EXPECT_GT(world->time.time, 10.0) << "the reply should have come after the checks ended";
  EXPECT_EQ(ShownOf(Goal::challenge), View::active);
  EXPECT_EQ(Modules::dataChallengeUse, kChallenge);
  EXPECT_EQ(Modules::listTextRequire, (StringList{"R", "U", "N"}));
  EXPECT_EQ(Modules::indexBonusChallenge, 2);
  EXPECT_GE(Modules::totalBonusChallenge, 1);
  EXPECT_LT(Modules::totalBonusChallenge, 3);
}

TEST_F(GoalOffersTest, TheGoalCompletedLastIsRefusedUntilTheFirstStartOfANewDay) {
  Modules::dataMissionsOld = kMission;
  Responder server({{HttpReply(200, kMission)}});
  Modules::newMissions = false;  // started again on the day it was completed
  StartGame(server.base());
  ASSERT_TRUE(WaitForReplies());
  EXPECT_EQ(ShownOf(Goal::missions), View::noContent);
  EXPECT_EQ(Modules::dataMissionsUse, "");

  Modules::newMissions = true;  // what the start-up load sets on a later day
  Publish(events::RunReset{});
  ASSERT_TRUE(WaitForReplies());
  EXPECT_EQ(ShownOf(Goal::missions), View::active);
  EXPECT_EQ(Modules::dataMissionsUse, kMission);
}

TEST_F(GoalOffersTest, CancelDropsTheGoalAndAsksAgainAndApplyTakesTheOfferOn) {
  Responder server({{HttpReply(200, kMission)}});
  StartGame(server.base());
  ASSERT_TRUE(WaitForReplies());
  ASSERT_EQ(ShownOf(Goal::missions), View::active);

  ASSERT_TRUE(ScreenStack::Current()->Open("Missions"));
  GoalDialog* dialog = Dialog("Missions");
  EXPECT_FALSE(goals->state(Goal::missions).badge) << "seen in the dialog";
  EXPECT_EQ(dialog->textApplyCancel->text(), Tr(AllLanguages::menuCancel));
  EXPECT_TRUE(Visible(dialog->parentContent));
  EXPECT_FALSE(Visible(dialog->textNoContent->gameObject()));

  ASSERT_TRUE(Press("ButtonMissionsApply"));  // Cancel
  EXPECT_EQ(SaveLoadData::LoadData("SaveDataMissions", true), "");
  ASSERT_TRUE(WaitForReplies());
  EXPECT_EQ(ShownOf(Goal::missions), View::offer) << "asked again; no longer taken on by itself";
  EXPECT_EQ(Modules::dataMissionsUse, "");
  EXPECT_EQ(dialog->textApplyCancel->text(), Tr(AllLanguages::menuApply));
  EXPECT_EQ(dialog->imageButApplyCancel->color, dialog->colorApply);

  ASSERT_TRUE(Press("ButtonMissionsApply"));  // Apply
  EXPECT_EQ(ShownOf(Goal::missions), View::active);
  EXPECT_EQ(SaveLoadData::LoadData("SaveDataMissions", true), kMission);
  EXPECT_EQ(dialog->textApplyCancel->text(), Tr(AllLanguages::menuCancel));
  EXPECT_TRUE(dialog->isOpen());
}

TEST_F(GoalOffersTest, ADialogWithNothingToShowAsksAgainWhenOpenedAndItsApplyCloses) {
  Responder down({{HttpReply(503, "Error: storage unavailable")}});
  StartGame(down.base());
  ASSERT_TRUE(WaitForReplies());
  ASSERT_EQ(ShownOf(Goal::challenge), View::noContent);

  // The server is back: opening the dialog asks once more.
  Responder back({{HttpReply(200, kChallenge)}});
  SetScoreServerBase(back.base());
  ASSERT_TRUE(ScreenStack::Current()->Open("Challenges"));
  GoalDialog* dialog = Dialog("Challenges");
  EXPECT_TRUE(Visible(dialog->textNoContent->gameObject()));
  ASSERT_TRUE(WaitForReplies());
  EXPECT_EQ(back.count(), 1u);
  EXPECT_EQ(ShownOf(Goal::challenge), View::active) << "the first offer since the start is taken on at once";
  EXPECT_FALSE(Visible(dialog->textNoContent->gameObject()));
  EXPECT_TRUE(Visible(dialog->parentContent));
  EXPECT_FALSE(goals->state(Goal::challenge).badge) << "it came while the dialog was open";

  // Nothing to apply: the button closes the dialog.
  ASSERT_TRUE(ScreenStack::Current()->Open("Missions"));
  ASSERT_TRUE(WaitForReplies());
  ASSERT_EQ(ShownOf(Goal::missions), View::noContent);
  ASSERT_TRUE(Press("ButtonMissionsApply"));
  EXPECT_FALSE(Dialog("Missions")->isOpen());
}

TEST_F(GoalOffersTest, TheBadgeShowsANewOfferOnTheMainPageUntilItsDialogOpens) {
  Responder server({{HttpReply(200, kChallenge)}});
  StartGame(server.base());
  ASSERT_TRUE(WaitForReplies());
  vg::Object* badge = Dialog("Challenges")->badge;
  ASSERT_NE(badge, nullptr) << "on ButtonChallenge";
  EXPECT_EQ(badge->parent(), world->Find("ButtonChallenge"));
  EXPECT_TRUE(badge->activeSelf());
  EXPECT_FALSE(Dialog("Missions")->badge->activeSelf()) << "no mission was offered";
  ScreenStack::Current()->Open("Challenges");
  EXPECT_FALSE(badge->activeSelf());
  // The same offer again after a run is not new.
  Dialog("Challenges")->ButtonCloseClick();
  Publish(events::RunReset{});
  ASSERT_TRUE(WaitForReplies());
  EXPECT_FALSE(badge->activeSelf());
}

}  // namespace
}  // namespace velgrim
