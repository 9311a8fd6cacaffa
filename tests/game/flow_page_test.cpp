// The main page's cycle on its own widget trees: reset, tap, play and start animations,
// the hand-over to the run, consumable buttons, the rate prompt, the rival panel and the
// return from the pages after a run.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ui/ui.h"
#include "flow_fixture.h"
#include "game/flow/dialogs.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/page_main_game.h"

namespace velgrim {
namespace {

class FlowPageTest : public FlowTest {
 protected:
  void Build() {
    page = BuildMainPage(*world);
    world->Step(0);
  }
  PageMainGame* page = nullptr;
};

TEST_F(FlowPageTest, ATapLeadsThroughThePlayAndStartAnimationsIntoTheRun) {
  // The hero and chaser come from the runner; here they are plain objects moved by the page.
  vg::Object* hero = nullptr;
  vg::Object* chaser = nullptr;
  std::vector<std::string> calls;
  Links().createHero = [&](const std::string& code, vg::Object* parent, vg::Vec3 at) {
    calls.push_back("hero " + code);
    hero = world->CreateObject("Hero", parent);
    hero->transform.SetPosition(at);
    return hero;
  };
  Links().createChaser = [&](vg::Object* parent, vg::Vec3 at) {
    chaser = world->CreateObject("Chaser", parent);
    chaser->transform.SetPosition(at);
    return chaser;
  };
  Links().heroShowPoint = [](vg::Object*) { return vg::Vec3{0, 0, -6}; };
  Links().playHeroSurprise = [](vg::Object*) { return 0.8f; };
  Links().chaserRunTarget = [](vg::Object*) { return vg::Vec3{0, 0, -4}; };
  Links().heroStartRun = [&](vg::Object*) { calls.push_back("hero runs"); };
  Links().chaserStartRun = [&](vg::Object*) { calls.push_back("chaser runs"); };
  Links().resetTrack = [&] { calls.push_back("track"); };
  Modules::codeHeroUse = "003";
  Modules::gameGuide = "NO";
  Build();

  EXPECT_EQ(Modules::statusGame, StatusGame::menu);
  EXPECT_TRUE(page->containUIMenu->activeSelf());
  EXPECT_FALSE(page->containUIPlay->activeSelf());
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(Modules::mainCharacter, hero);
  EXPECT_NEAR(hero->transform.position().y, 0.3f, 1e-5);
  EXPECT_EQ(calls, (std::vector<std::string>{"track", "hero 003"}));

  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonTapPlay"));
  EXPECT_FALSE(page->containUIMenu->activeSelf());
  EXPECT_EQ(Modules::statusGame, StatusGame::menu);  // the play animation first
  RunSeconds(0.4f);
  EXPECT_EQ(Modules::statusGame, StatusGame::start);
  EXPECT_TRUE(page->startAnimationRunning());
  EXPECT_FLOAT_EQ(page->timeAniStart(), 0.8f);
  // Put at its show point, walking back at 7.5 units a second.
  EXPECT_LT(hero->transform.position().z, -5);
  EXPECT_GT(hero->transform.position().z, -6);

  RunSeconds(0.85f);
  EXPECT_EQ(Modules::statusGame, StatusGame::play);
  EXPECT_TRUE(page->containUIPlay->activeSelf());
  EXPECT_TRUE(page->buttonPause->interactable);
  EXPECT_NEAR(hero->transform.position().y, 0.3f, 1e-4);  // back at its running place
  EXPECT_NEAR(hero->transform.position().z, 0, 1e-4);
  EXPECT_NEAR(chaser->transform.position().z, -4, 1e-4);
  EXPECT_EQ(calls.back(), "chaser runs");
  EXPECT_FALSE(Modules::allowUseHoverbike);
}

TEST_F(FlowPageTest, ATapAnywhereOnTheMenuButItsButtonsPlays) {
  Build();
  input->QueueTap({240, 500});
  RunSeconds(1.5f);
  EXPECT_EQ(Modules::statusGame, StatusGame::play);
}

TEST_F(FlowPageTest, TheFirstRunStartsTheGuideAndKeepsTheChaserFar) {
  Build();
  page->ClickPlayGame(true);
  RunSeconds(1.5f);
  ASSERT_EQ(Modules::statusGame, StatusGame::play);
  EXPECT_TRUE(page->panelGameGuide->activeSelf());
  EXPECT_EQ(TextOfObject(page->textGuide->gameObject()), AllLanguages::Text(AllLanguages::playSwipeLeft, 0));
  EXPECT_EQ(Modules::distanceEnemy, 2);
}

TEST_F(FlowPageTest, GuideStepsTurnTheArrowAndChangeTheText) {
  Modules::totalHeadStart = 1;
  Build();
  page->ClickPlayGame(true);
  RunSeconds(1.5f);
  vg::Object* arrow = page->panelGameGuide->FindChildByName("ArrowGuide");
  struct Case {
    int step;
    const LangText* text;
    float arrowZ;  // < 0: hidden
  };
  const Case cases[] = {{1, &AllLanguages::playSwipeRight, 180}, {2, &AllLanguages::playSwipeUp, 270},
                        {3, &AllLanguages::playSwipeDown, 90},   {4, &AllLanguages::playUseHoverboard, -1},
                        {5, &AllLanguages::playUseHoverbike, -1}, {6, &AllLanguages::playBeginMove, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    page->ShowGuideStep(c.step);
    EXPECT_EQ(page->textGuide->text(), AllLanguages::Text(*c.text, 0));
    EXPECT_EQ(arrow->activeSelf(), c.arrowZ >= 0);
    if (c.arrowZ >= 0) {
      EXPECT_NEAR(std::fmod(arrow->transform.localEulerAngles().z + 360, 360), c.arrowZ, 1e-2);
    }
  }
  EXPECT_TRUE(page->panelGameGuide->FindChildByName("IconItemBuy")->GetComponent<vg::ui::Image>()->enabled());
  // Without a head start the hoverboard step ends the guide.
  Modules::totalHeadStart = 0;
  page->ShowGuideStep(5);
  EXPECT_EQ(page->textGuide->text(), AllLanguages::Text(AllLanguages::playBeginMove, 0));
}

TEST_F(FlowPageTest, ConsumableButtonsAreMadeForWhatIsOwnedAndOnlyWhenUsable) {
  struct Case {
    int headStarts, boosters;
    bool usable;
    std::vector<std::pair<std::string, float>> buttons;
  };
  const Case cases[] = {
      {0, 2, true, {{"scoreBooster", 0}}},
      {3, 2, true, {{"headStart", 0}, {"scoreBooster", 120}}},
      {3, 0, true, {{"headStart", 0}}},
      {3, 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.headStarts << " head starts, " << c.boosters << " boosters");
    Links().useConsumable = c.usable ? std::function<void(const std::string&)>([](const std::string&) {}) : nullptr;
    Build();
    Modules::gameGuide = "NO";
    Modules::totalHeadStart = c.headStarts;
    Modules::totalScoreBooster = c.boosters;
    page->ClickPlayGame(true);
    RunSeconds(1.5f);
    std::vector<std::pair<std::string, float>> made;
    for (vg::Object* b : page->containButtonBuy->children())
      if (!b->destroyed()) made.emplace_back(b->name, b->transform.localPosition.y);
    EXPECT_EQ(made, c.buttons);
    page->ResetGame();  // the next case's page replaces this one
    world->Destroy(page->gameObject());
    world->Step(0);
  }
}

TEST_F(FlowPageTest, TheHeadStartButtonEndsTheGuideAtItsLastStepAndCountsDown) {
  std::vector<std::string> used;
  Links().useConsumable = [&](const std::string& code) { used.push_back(code); };
  Modules::totalHeadStart = 2;
  Modules::totalScoreBooster = 1;
  Build();
  page->ClickPlayGame(true);
  RunSeconds(1.5f);
  ASSERT_EQ(Modules::statusGame, StatusGame::play);
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "headStart"));
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "scoreBooster"));
  EXPECT_TRUE(used.empty()) << "locked at the start, and no booster during the guide";

  // Guide step 5 unlocks the head start: it ends the guide and starts a flight.
  Modules::stepGuide = 5;
  Modules::allowUseHoverbike = true;
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "headStart"));
  EXPECT_EQ(used, (std::vector<std::string>{"headStart"}));
  EXPECT_EQ(Modules::totalHeadStart, 1);
  EXPECT_EQ(Modules::gameGuide, "NO");
  EXPECT_EQ(Modules::stepGuide, 6);
  EXPECT_EQ(TextOfObject(page->containButtonBuy->Find("headStart")->FindChildByName("Number")), "1");
  RunSeconds(1.1f);
  EXPECT_FALSE(page->panelGameGuide->activeSelf());

  // Past the guide the booster works; used up, its button closes.
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "scoreBooster"));
  EXPECT_EQ(used.back(), "scoreBooster");
  EXPECT_EQ(Modules::totalScoreBooster, 0);
  RunSeconds(0.5f);
  EXPECT_FALSE(page->containButtonBuy->Find("scoreBooster")->activeSelf());

  Restart();
  EXPECT_EQ(Modules::totalHeadStart, 1);
  EXPECT_EQ(Modules::totalScoreBooster, 0);
  EXPECT_EQ(Modules::gameGuide, "NO");
}

TEST_F(FlowPageTest, TheRatePromptOpensOneSecondAfterTheMenuFromTheFourthStart) {
  Modules::totalUseGame = 4;
  Build();
  RunSeconds(0.9f);
  EXPECT_FALSE(page->rateBox->activeSelf());
  RunSeconds(0.2f);
  EXPECT_TRUE(page->rateBox->activeSelf());
  EXPECT_EQ(TextOfObject(page->rateBox->FindChildByName("Title")), AllLanguages::Text(AllLanguages::menuRate, 0));
}

TEST_F(FlowPageTest, TheRatePromptStaysAwayOnceThePlayerTappedOrHasRated) {
  Modules::totalUseGame = 4;
  Build();
  page->ClickPlayGame(true);
  RunSeconds(1.5f);
  EXPECT_FALSE(page->rateBox->activeSelf());

  Modules::clickRate = 1;
  page->ResetGame();
  RunSeconds(1.5f);
  EXPECT_FALSE(page->rateBox->activeSelf());
}

TEST_F(FlowPageTest, AnAutomaticStartSkipsTheTapSoundAndTheMenu) {
  Modules::autoTapPlay = true;
  Build();
  EXPECT_FALSE(Modules::autoTapPlay);
  EXPECT_FALSE(page->containUIMenu->activeSelf());
  RunSeconds(1.5f);
  EXPECT_EQ(Modules::statusGame, StatusGame::play);
}

TEST_F(FlowPageTest, TheRivalPanelWaitsFiveRetriesForRivalsThenShowsTheBestScore) {
  Modules::gameGuide = "NO";
  Modules::totalScore = 300;
  Build();
  page->ClickPlayGame(true);
  RunSeconds(1.5f);
  ASSERT_EQ(Modules::statusGame, StatusGame::play);
  RunSeconds(5.5f);
  EXPECT_EQ(page->rivalRetries(), 5);
  EXPECT_FALSE(page->panelHighScoreNow->activeSelf());
  RunSeconds(1.0f);
  EXPECT_TRUE(page->panelHighScoreNow->activeSelf());
  EXPECT_FLOAT_EQ(Modules::totalScoreNow, 300);
  EXPECT_EQ(TextOfObject(page->panelHighScoreNow->FindChildByName("Name")),
            AllLanguages::Text(AllLanguages::playHighScore, 0));
}

TEST_F(FlowPageTest, WithRivalsThePanelShowsTheNextOneToPass) {
  Modules::gameGuide = "NO";
  Modules::fbNameEnemy = {"Ann", "bob"};
  Modules::fbAvatarEnemy = {"Null", "http://127.0.0.1:9/b.png"};
  Modules::fbHighScore = {900, 450};
  Build();
  page->ClickPlayGame(true);
  RunSeconds(2.6f);
  EXPECT_TRUE(page->panelHighScoreNow->activeSelf());
  EXPECT_EQ(TextOfObject(page->panelHighScoreNow->FindChildByName("Name")), "BOB");
  EXPECT_FLOAT_EQ(Modules::totalScoreNow, 450);
}

TEST_F(FlowPageTest, PlayAfterARunStartsTheNextRunAndHomeShowsTheMenu) {
  Modules::gameGuide = "NO";
  Modules::bonusFirst = 1;
  Build();
  for (const char* button : {"ButtonResultPlay", "ButtonResultHome"}) {
    SCOPED_TRACE(button);
    page->ClickPlayGame(true);
    RunSeconds(1.5f);
    ASSERT_EQ(Modules::statusGame, StatusGame::play);
    Modules::statusGame = StatusGame::over;
    RunRules::HandleGameOver();
    EXPECT_TRUE(page->containAchievement->activeSelf());
    EXPECT_FALSE(page->containMainGame->activeSelf());
    ASSERT_TRUE(vg::ui::ClickByPath(*world, button));
    EXPECT_FALSE(page->containAchievement->activeSelf());
    EXPECT_TRUE(page->containMainGame->activeSelf());
    RunSeconds(1.5f);
    if (std::string(button) == "ButtonResultPlay") {
      EXPECT_EQ(Modules::statusGame, StatusGame::play);
      page->ResetGame();
    } else {
      EXPECT_EQ(Modules::statusGame, StatusGame::menu);
      EXPECT_TRUE(page->containUIMenu->activeSelf());
    }
  }
}

TEST_F(FlowPageTest, ANewBestScorePageMovesOnToTheRankingsOnATap) {
  Modules::bonusFirst = 1;
  Build();
  page->ClickPlayGame(true);
  RunSeconds(1.5f);
  Modules::scorePlayer = 1234;
  Modules::coinPlayer = 5;
  Modules::statusGame = StatusGame::over;
  RunRules::HandleGameOver();
  ASSERT_TRUE(page->containHighScore->activeSelf());
  EXPECT_EQ(TextOfObject(page->containHighScore->FindChildByName("Best")), "1234");
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonTapContinue"));
  EXPECT_FALSE(page->containHighScore->activeSelf());
  ASSERT_TRUE(page->containAchievement->activeSelf());
  vg::Object* lines = page->containAchievement->FindChildByName("RunLines");
  EXPECT_TRUE(lines->activeSelf());
  EXPECT_EQ(TextOfObject(lines->FindChildByName("Score")->Find("Value")), "1234");
  EXPECT_EQ(TextOfObject(lines->FindChildByName("Coins")->Find("Value")), "5");
}

TEST_F(FlowPageTest, MenuButtonsOfFeaturesNotYetInTheGameAreHidden) {
  Build();
  for (const char* hidden : {"ButtonHero", "ButtonShop", "ButtonOnline", "ButtonMissions", "ButtonChallenge",
                             "ButtonUpVideo", "ButtonSettings", "ButtonShare", "ButtonInvite", "ButtonGetSkis",
                             "ButtonGetKeys"}) {
    vg::Object* b = page->containUIMenu->FindChildByName(hidden);
    ASSERT_NE(b, nullptr) << hidden;
    EXPECT_FALSE(b->activeSelf()) << hidden;
  }
  // The rankings button opens the rankings page with the best score only.
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonTopRun"));
  EXPECT_TRUE(page->containAchievement->activeSelf());
  EXPECT_FALSE(page->containAchievement->FindChildByName("RunLines")->activeSelf());
}

TEST_F(FlowPageTest, LabelsFollowTheLanguage) {
  Modules::indexLanguage = AllLanguages::IndexOfCode("JP");
  Build();
  EXPECT_EQ(page->textTapToPlay->text(), AllLanguages::Text(AllLanguages::menuTapToPlay, Modules::indexLanguage));
  EXPECT_EQ(page->textTapToPlay->style.font.language, "JP");
  Modules::indexLanguage = AllLanguages::IndexOfCode("SA");
  page->ChangeAllLanguage();
  EXPECT_EQ(page->textTapToPlay->text(), AllLanguages::Text(AllLanguages::menuTapToPlay, Modules::indexLanguage));
  EXPECT_EQ(page->textContentBonusFirst->style.font.family, "body");
}

}  // namespace
}  // namespace velgrim
