// The run's dialogs as the main scene builds them onto its stack: the save-me countdown in
// physics steps, keys spent per continue (and a press short of keys told why), the first-game
// bonus, pause and resume on real time,
// Home from the pause dialog, and the rate prompt.
#include <gtest/gtest.h>

#include "engine/device/device.h"
#include "engine/ui/ui.h"
#include "flow_fixture.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/message_bonus_first.h"
#include "game/flow/message_pause_game.h"
#include "game/flow/message_save_me.h"
#include "game/flow/page_main_game.h"
#include "game/services/sponsor_card_ads.h"
#include "game/ui/helpers/count_number.h"

namespace velgrim {
namespace {

class FlowDialogsTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    page = BuildMainPage(*world);
    world->Step(0);  // the page starts: reset, menu shown
    save = ScreenStack::Current()->Find<MessageSaveMe>("SaveMe");
    pause = ScreenStack::Current()->Find<MessagePauseGame>("Pause");
  }

  // Into a run: the tap, the play animation and the start animation.
  void StartRun() {
    page->ClickPlayGame(true);
    RunSeconds(1.6f);
    ASSERT_EQ(Modules::statusGame, StatusGame::play);
  }

  // A crash: the hero stops the run and, when its animation has played, says so.
  void Crash() {
    Modules::statusGame = StatusGame::over;
    Publish(events::CrashSettled{});
  }

  bool AfterRunPageShown() const { return IsShown("NewBest") || IsShown("Leaderboards"); }

  PageMainGame* page = nullptr;
  MessageSaveMe* save = nullptr;
  MessagePauseGame* pause = nullptr;
};

TEST_F(FlowDialogsTest, TheOfferLasts150StepsAndAPressOnTheLastStepIsIgnored) {
  Modules::bonusFirst = 1;
  Modules::totalKey = 5;
  StartRun();

  // One step short of the end: the press continues the run.
  Crash();
  EXPECT_EQ(save->totalTime(), 150);
  Steps(149);
  EXPECT_EQ(save->tunTime(), 149);
  EXPECT_NEAR(save->iconCooldown->fillAmount, 1.0f / 150, 1e-5);
  save->ButtonSaveMeClick();
  EXPECT_EQ(Modules::statusGame, StatusGame::play);
  EXPECT_EQ(Modules::totalKey, 4);

  // 150 steps elapsed: the ring is empty and the press does nothing, although the step that
  // ends the offer has not run yet.
  Crash();
  Steps(150);
  EXPECT_EQ(save->tunTime(), 150);
  EXPECT_TRUE(save->counting());
  save->ButtonSaveMeClick();
  EXPECT_EQ(Modules::totalKey, 4);
  EXPECT_EQ(Modules::statusGame, StatusGame::over);
  Steps(1);
  EXPECT_FALSE(IsShown("SaveMe"));
  EXPECT_TRUE(AfterRunPageShown());
}

TEST_F(FlowDialogsTest, NoOfferInAnOnlineRaceOrWithoutACrash) {
  Modules::bonusFirst = 1;
  StartRun();
  Publish(events::CrashSettled{});  // the run still plays (a stop of an online race)
  EXPECT_FALSE(IsShown("SaveMe"));
  Modules::startViewOnline = true;
  Crash();
  EXPECT_FALSE(IsShown("SaveMe")) << "the race's room ends instead";
  // Opened by hand (a check of the dialog) it runs out without ending anything.
  Modules::statusGame = StatusGame::play;
  ASSERT_TRUE(ScreenStack::Current()->Open("SaveMe"));
  Steps(151);
  EXPECT_FALSE(IsShown("SaveMe"));
  EXPECT_EQ(Modules::statusGame, StatusGame::play);
  EXPECT_FALSE(AfterRunPageShown());
}

TEST_F(FlowDialogsTest, SecondCrashShowsAPriceOfTwoAndSpendsThem) {
  Modules::bonusFirst = 1;
  Modules::totalKey = 3;
  StartRun();
  Crash();
  EXPECT_EQ(TextOfObject(save->textKey->gameObject()), "1");
  EXPECT_EQ(TextOfObject(save->totalTextKey->gameObject()), "3");
  Steps(10);
  save->ButtonSaveMeClick();
  EXPECT_EQ(Modules::totalKey, 2);
  RunSeconds(0.5f);
  EXPECT_FALSE(IsShown("SaveMe"));  // closed by its animation

  Crash();
  EXPECT_EQ(TextOfObject(save->textKey->gameObject()), "2");
  Steps(10);
  save->ButtonSaveMeClick();
  EXPECT_EQ(Modules::totalKey, 0);
  EXPECT_EQ(Modules::timeSaveMe, 2);

  // The third would cost 4: refused; the too-few-keys dialog takes over and, given up, the
  // run ends.
  Crash();
  EXPECT_EQ(TextOfObject(save->textKey->gameObject()), "4");
  save->ButtonSaveMeClick();
  EXPECT_EQ(Modules::totalKey, 0);
  EXPECT_EQ(Modules::timeSaveMe, 2);
  EXPECT_TRUE(IsShown("BuyKeys"));
  EXPECT_FALSE(AfterRunPageShown());
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonBuyKeysCancel"));
  EXPECT_TRUE(AfterRunPageShown());
}

TEST_F(FlowDialogsTest, ARefusedContinueHandsOverToTheKeyDialog) {
  Modules::bonusFirst = 1;
  StartRun();
  Crash();
  save->ButtonSaveMeClick();
  Screen* keys = ScreenNamed("BuyKeys");
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(ScreenStack::Current()->Top(), keys);
  EXPECT_FALSE(AfterRunPageShown());  // that dialog decides how the run ends
  EXPECT_FALSE(save->counting());
}

TEST_F(FlowDialogsTest, TheFirstOfferToRunOutPaysTheBonusAndItsDialogLeadsToThePages) {
  Modules::totalCoin = 100;
  StartRun();
  Modules::coinPlayer = 23;
  Modules::scorePlayer = 50;  // below the best of 100
  Crash();
  Steps(151);
  EXPECT_EQ(Modules::bonusFirst, 1);
  EXPECT_EQ(Modules::totalCoin, 5100);
  EXPECT_EQ(Modules::listSkisUnlock, (StringList{"001", "002"}));
  EXPECT_TRUE(IsShown("BonusFirst"));
  EXPECT_EQ(TextOfObject(ScreenNamed("BonusFirst")->gameObject()->FindChildByName("Title")),
            AllLanguages::Text(AllLanguages::playBonusTitle, 0));
  EXPECT_FALSE(AfterRunPageShown());

  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonBonusOk"));
  EXPECT_FALSE(IsShown("BonusFirst"));
  EXPECT_EQ(Modules::totalCoin, 5123);
  EXPECT_TRUE(IsShown("Leaderboards"));

  // Every later offer that runs out ends the run at once.
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonResultPlay"));
  RunSeconds(1.6f);
  ASSERT_EQ(Modules::statusGame, StatusGame::play);
  Crash();
  Steps(151);
  EXPECT_EQ(Modules::totalCoin, 5123);
  EXPECT_TRUE(IsShown("Leaderboards"));
}

TEST_F(FlowDialogsTest, TappingOutsideTheOfferGivesUpAtOnce) {
  Modules::bonusFirst = 1;
  Modules::totalKey = 5;
  StartRun();
  Crash();
  Steps(3);
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "PanelOutside"));
  EXPECT_FALSE(IsShown("SaveMe"));
  EXPECT_EQ(Modules::totalKey, 5);
  EXPECT_TRUE(AfterRunPageShown());
}

TEST_F(FlowDialogsTest, PauseStopsTheClockAndResumesAfterAThreeTwoOneCountOnRealTime) {
  StartRun();
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonPause"));
  EXPECT_EQ(world->time.timeScale, 0);
  EXPECT_EQ(Modules::statusGame, StatusGame::play);
  RunSeconds(0.5f);
  const double gameTime = world->time.time;
  EXPECT_EQ(TextOfObject(pause->textGoHome->gameObject()), AllLanguages::Text(AllLanguages::playGoHome, 0));

  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonResume"));
  EXPECT_TRUE(IsShown("ResumeCount"));
  world->Step(1.0f / 60);
  vg::Object* number = ScreenNamed("ResumeCount")->gameObject()->FindChildByName(kTemplateCountNumber);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(TextOfObject(number), "3");
  RunSeconds(1.05f);
  EXPECT_EQ(TextOfObject(number), "2");
  RunSeconds(1.0f);
  EXPECT_EQ(TextOfObject(number), "1");
  EXPECT_EQ(world->time.timeScale, 0);
  EXPECT_EQ(world->time.time, gameTime);  // nothing of the run moved meanwhile
  RunSeconds(1.0f);
  EXPECT_EQ(world->time.timeScale, 1);
  EXPECT_FALSE(IsShown("ResumeCount"));
  EXPECT_FALSE(IsShown("Pause"));
  EXPECT_TRUE(ScreenStack::Current()->Empty());
}

TEST_F(FlowDialogsTest, BackKeyGoesToTheTopOfTheStackElsePausesARun) {
  auto back = [&] {
    input->InjectKey(vg::InputKey::Back);
    world->Step(1.0f / 60);
  };
  back();  // on the menu: the settings
  EXPECT_TRUE(IsShown("Settings"));
  EXPECT_EQ(world->time.timeScale, 1);
  back();
  EXPECT_TRUE(ScreenStack::Current()->Empty());
  // An open dialog is left with it.
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonRate"));
  back();
  EXPECT_TRUE(ScreenStack::Current()->Empty());

  StartRun();
  back();
  EXPECT_TRUE(IsShown("Pause"));
  EXPECT_EQ(world->time.timeScale, 0);
  back();  // resumes: the count runs and the back key waits for it
  EXPECT_EQ(ScreenStack::Current()->Top(), ScreenNamed("ResumeCount"));
  back();
  EXPECT_EQ(ScreenStack::Current()->Top(), ScreenNamed("ResumeCount"));
  RunSeconds(3.2f);
  EXPECT_EQ(world->time.timeScale, 1);

  // A crash's offer is declined with it, like a tap beside the card.
  Modules::bonusFirst = 1;
  Crash();
  back();
  EXPECT_FALSE(IsShown("SaveMe"));
  EXPECT_TRUE(AfterRunPageShown());
}

TEST_F(FlowDialogsTest, HomeFromPauseKeepsTheRecordAndCoinsButShowsNoAfterRunPage) {
  Modules::totalCoin = 10;
  Modules::totalMysteryBox = 0;
  StartRun();
  Modules::coinPlayer = 31;
  Modules::scorePlayer = 420;
  Modules::totalMysteryBox = 2;
  SponsorCardAds* ads = DesktopAds();
  ASSERT_NE(ads, nullptr);
  const int adverts = ads->interstitialRequests();
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonPause"));
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonHome"));

  EXPECT_EQ(world->time.timeScale, 1);
  EXPECT_EQ(Modules::statusGame, StatusGame::menu);
  EXPECT_FLOAT_EQ(Modules::totalScore, 420);
  EXPECT_EQ(Modules::totalCoin, 41);
  EXPECT_EQ(Modules::totalMysteryBox, 0);  // boxes of the run are lost
  EXPECT_FALSE(AfterRunPageShown());
  EXPECT_FALSE(IsShown("Pause"));
  EXPECT_TRUE(page->containMainGame->activeSelf());
  EXPECT_TRUE(page->containUIMenu->activeSelf());
  EXPECT_EQ(ads->interstitialRequests(), adverts);

  Restart();
  EXPECT_FLOAT_EQ(Modules::totalScore, 420);
  EXPECT_EQ(Modules::totalCoin, 41);
}

TEST_F(FlowDialogsTest, RatingOpensTheStoreLinkAndIsNeverOfferedAgain) {
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonRate"));
  EXPECT_TRUE(IsShown("Rate"));
  ASSERT_TRUE(vg::ui::ClickByPath(*world, "ButtonRateStore"));
  EXPECT_EQ(Modules::clickRate, 1);
  EXPECT_EQ(vg::Device::LastOpenedAddress(), Modules::linkChange + "?index=0");
  RunSeconds(0.5f);
  EXPECT_FALSE(IsShown("Rate"));
  Restart();
  EXPECT_EQ(Modules::clickRate, 1);
}

}  // namespace
}  // namespace velgrim
