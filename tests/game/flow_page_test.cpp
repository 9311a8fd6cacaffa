// The main page's cycle on its own widget trees: reset, tap, play and start animations,
// the hand-over to the run, consumable buttons, the rate prompt, the rival panel and the
// return from the pages after a run.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ui/ui.h"
#include "flow_fixture.h"
#include "game/flow/game_screens.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/message_bonus_first.h"
#include "game/flow/page_main_game.h"
#include "game/scores/page_achievement.h"
#include "game/scores/page_high_score.h"
#include "game/ui/screens/screen_catalog.h"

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
  Modules::codeHeroUse = "003";
  Modules::gameGuide = "NO";
  Build();

  EXPECT_EQ(Modules::statusGame, StatusGame::menu);
  EXPECT_TRUE(page->containUIMenu->activeSelf());
  EXPECT_FALSE(page->containUIPlay->activeSelf());
  vg::Object* hero = cast->hero;
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(Modules::mainCharacter, hero);
  EXPECT_NEAR(hero->transform.position().y, 0.3f, 1e-5);
  EXPECT_EQ(cast->calls, (std::vector<std::string>{"track", "hero 003"}));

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
  EXPECT_NEAR(cast->chaser->transform.position().z, -4, 1e-4);
  EXPECT_EQ(cast->calls.back(), "chaser runs");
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
  const vg::ui::Image* icon = page->panelGameGuide->FindChildByName("IconItemBuy")->GetComponent<vg::ui::Image>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    page->ShowGuideStep(c.step);
    EXPECT_EQ(page->textGuide->text(), AllLanguages::Text(*c.text, 0));
    EXPECT_EQ(arrow->activeSelf(), c.arrowZ >= 0);
    if (c.arrowZ >= 0) {
      EXPECT_NEAR(std::fmod(arrow->transform.localEulerAngles().z + 360, 360), c.arrowZ, 1e-2);
    }
    // The head start's icon shows for its step and goes once it is used.
    EXPECT_EQ(icon->enabled(), c.step == 5);
  }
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
    // The buttons need a hero to take what they give.
    vg::Object* hero = c.usable ? world->CreateObject("Taker") : nullptr;
    if (hero) hero->AddComponent<ConsumableTaker>();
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
    world->Destroy(world->Find("Screens"));
    world->Destroy(world->Find("DialogCanvas"));
    if (hero) world->Destroy(hero);
    world->Step(0);
  }
}

TEST_F(FlowPageTest, TheHeadStartButtonEndsTheGuideAtItsLastStepAndCountsDown) {
  const std::vector<TypeItems>& used = world->CreateObject("Hero")->AddComponent<ConsumableTaker>()->used;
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
  EXPECT_EQ(used, (std::vector<TypeItems>{TypeItems::headStart}));
  EXPECT_EQ(Modules::totalHeadStart, 1);
  EXPECT_EQ(Modules::gameGuide, "NO");
  EXPECT_EQ(Modules::stepGuide, 6);
  EXPECT_EQ(TextOfObject(page->containButtonBuy->Find("headStart")->FindChildByName("Number")), "1");
  RunSeconds(1.1f);
  EXPECT_FALSE(page->panelGameGuide->activeSelf());

  // Past the guide the booster works; used up, its button closes.
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "scoreBooster"));
  EXPECT_EQ(used.back(), TypeItems::scoreBooster);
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
  EXPECT_FALSE(IsShown("Rate"));
  RunSeconds(0.2f);
  EXPECT_TRUE(IsShown("Rate"));
  EXPECT_EQ(TextOfObject(ScreenNamed("Rate")->gameObject()->FindChildByName("Title")),
            AllLanguages::Text(AllLanguages::menuRate, 0));
}

TEST_F(FlowPageTest, TheRatePromptStaysAwayOnceThePlayerTappedOrHasRated) {
  Modules::totalUseGame = 4;
  Build();
  page->ClickPlayGame(true);
  RunSeconds(1.5f);
  EXPECT_FALSE(IsShown("Rate"));

  Modules::clickRate = 1;
  page->ResetGame();
  RunSeconds(1.5f);
  EXPECT_FALSE(IsShown("Rate"));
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
  EXPECT_EQ(TextOfObject(page->panelHighScoreNow->FindChildByName("TextHighScore")),
            AllLanguages::Text(AllLanguages::playHighScore, 0));
}

// A best score is read the same on the main page and on the pages after a run: whole, its
// halves to the even number (270.5 once showed 270 on one and 271 on the other).
TEST_F(FlowPageTest, TheBestScoreReadsTheSameOnEveryPage) {
  Modules::gameGuide = "NO";
  Build();
  ScreenStack* screens = ScreenStack::Current();
  auto* newBest = screens->Find<PageHighScore>("NewBest");
  auto* boards = screens->Find<PageAchievement>("Leaderboards");
  ASSERT_TRUE(newBest && boards);
  for (float record : {270.5f, 271.5f, 270.4f}) {
    SCOPED_TRACE(record);
    Modules::totalScore = record;
    page->ResetGame();  // the main page, as after a run
    const std::string menu = page->textBestScore->text();
    EXPECT_EQ(menu, ScoreText(record));
    // The new best after a run, the leaderboards from the menu: both count up to the best.
    for (Screen* after : {static_cast<Screen*>(newBest), static_cast<Screen*>(boards)}) {
      Modules::showScorePlay = false;
      ASSERT_TRUE(screens->Open(after));
      RunSeconds(3.0f);
      screens->CloseAll();
    }
    EXPECT_EQ(newBest->textHighScore->text(), menu);
    EXPECT_EQ(boards->textHighScore->text(), menu);
  }
  EXPECT_EQ(ScoreText(270.5), "270");
  EXPECT_EQ(ScoreText(271.5), "272");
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
  EXPECT_EQ(TextOfObject(page->panelHighScoreNow->FindChildByName("TextHighScore")), "BOB");
  EXPECT_FLOAT_EQ(Modules::totalScoreNow, 450);
  // What it counts is what is still missing, and it says so.
  const std::string left = TextOfObject(page->panelHighScoreNow->FindChildByName("Score"));
  EXPECT_NE(left.find("TO GO"), std::string::npos) << left;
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
    EXPECT_TRUE(IsShown("Leaderboards"));
    EXPECT_FALSE(page->containMainGame->activeSelf());
    ASSERT_TRUE(vg::ui::ClickByPath(*world, button));
    EXPECT_FALSE(IsShown("Leaderboards"));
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
  ASSERT_TRUE(IsShown("NewBest"));
  RunSeconds(1.0f);  // the new best counts up
  EXPECT_EQ(TextOfObject(ScreenNamed("NewBest")->gameObject()->FindChildByName("TextHighScore")), "1234");
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonTapContinue"));
  EXPECT_FALSE(IsShown("NewBest"));
  ASSERT_TRUE(IsShown("Leaderboards"));
  RunSeconds(0.5f);
  auto* boards = ScreenStack::Current()->Find<PageAchievement>("Leaderboards");
  EXPECT_EQ(boards->textHighScore->text(), "1234") << "the run's score";
  EXPECT_EQ(boards->textHighCoin->text(), "5") << "the run's coins";
  EXPECT_TRUE(boards->doubleCoinArmed());
}

// A dialog of a later feature, for the menu test: a class and a layout of its own.
class MessageTryOut : public Screen {
 public:
  MessageTryOut() : Screen(Kind::dialog) {}
  int opened = 0;
  void OnOpen() override { ++opened; }
};

Screen* BuildTryOut(const ScreenPlace& place) { return DialogRoot(place, "TryOut")->AddComponent<MessageTryOut>(); }

TEST_F(FlowPageTest, TheMenuHasAButtonForEveryScreenThatAsksForOne) {
  // A dialog added by a registration alone gets its button, in the dialogs' column.
  RegisterGameScreens();
  RegisterScreen("TryOut", BuildTryOut, {MenuButton::Column::dialogs, "ButtonTryOut", &AllLanguages::menuShop});
  Build();
  vg::Object* rate = page->containUIMenu->FindChildByName("ButtonRate");
  vg::Object* tryOut = page->containUIMenu->FindChildByName("ButtonTryOut");
  ASSERT_NE(rate, nullptr);
  ASSERT_NE(tryOut, nullptr);
  EXPECT_GT(rate->transform.localPosition.y, tryOut->transform.localPosition.y) << "below the rate button";
  EXPECT_EQ(TextOfObject(tryOut->FindChildByName("Label")), AllLanguages::Text(AllLanguages::menuShop, 0));
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonTryOut"));
  EXPECT_EQ(ScreenStack::Current()->Find<MessageTryOut>("TryOut")->opened, 1);
  EXPECT_FALSE(ScreenStack::Current()->Empty());
  // The back key leaves it.
  input->InjectKey(vg::InputKey::Back);
  world->Step(1.0f / 60);
  EXPECT_TRUE(ScreenStack::Current()->Empty());

  // The rankings button opens the rankings page with the totals, and no coins to double.
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonTopRun"));
  EXPECT_TRUE(IsShown("Leaderboards"));
  EXPECT_FALSE(ScreenStack::Current()->Find<PageAchievement>("Leaderboards")->doubleCoinArmed());
  // Buttons of features the game does not have yet are not there at all.
  EXPECT_EQ(page->containUIMenu->FindChildByName("ButtonNotAFeature"), nullptr);
}

TEST_F(FlowPageTest, LabelsFollowTheLanguage) {
  Modules::indexLanguage = AllLanguages::IndexOfCode("JP");
  Build();
  EXPECT_EQ(page->textTapToPlay->text(), AllLanguages::Text(AllLanguages::menuTapToPlay, Modules::indexLanguage));
  EXPECT_EQ(page->textTapToPlay->style.font.language, "JP");
  Modules::indexLanguage = AllLanguages::IndexOfCode("SA");
  page->ChangeAllLanguage();
  EXPECT_EQ(page->textTapToPlay->text(), AllLanguages::Text(AllLanguages::menuTapToPlay, Modules::indexLanguage));
  ASSERT_TRUE(ScreenStack::Current()->Open("BonusFirst"));
  auto* bonus = ScreenStack::Current()->Find<MessageBonusFirst>("BonusFirst");
  EXPECT_EQ(bonus->textContent->style.font.family, "body");
  EXPECT_EQ(bonus->textContent->style.font.language, "SA");
}

}  // namespace
}  // namespace velgrim
