// The economy's pages and dialogs as the main scene builds them onto its stack, pressed by
// their object names as a player (or a script) presses them: the shop's refusals and rows,
// a box bought or won and opened, the free-reward boxes on a moved device clock with the
// sponsor card watched or closed early, the too-few-keys dialog, and the characters page.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/ui.h"
#include "flow_fixture.h"
#include "game/economy/cooldown_reward.h"
#include "game/economy/economy_rules.h"
#include "game/economy/page_construct_hero.h"
#include "game/economy/page_open_mystery_box.h"
#include "game/economy/page_shop_items.h"
#include "game/economy/shop_rows.h"
#include "game/flow/main_page_ui.h"
#include "game/flow/page_main_game.h"
#include "game/runner/character_body.h"
#include "game/runner/hero_controller.h"
#include "game/services/sponsor_card_ads.h"
#include "game/state/wallet.h"

namespace velgrim {
namespace {

// Takes the entry's text at language index 0. Expected labels come from the language table, so
// rewording an entry does not break these tests.
const std::string& En(const LangText& entry) { return AllLanguages::Text(entry, 0); }

// Builds the main page into the flow fixture's world and keeps the sponsor card service at hand.
// Tests press objects by name and then look at the widgets, the screen stack and the static fields
// of Modules. Two times are in play: RunSeconds and Steps advance the world, which drives
// messages, animations and the card, while ClockAt moves the device clock, which the free-reward
// waits are measured on. Moving one does not move the other.
class EconomyScreensTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    Modules::gameGuide = "NO";
    Modules::clickRate = 1;
    RegisterRunnerTemplates(*world);
    page = BuildMainPage(*world);
    world->Step(0);
    // The pointer is checked before use, and Initialize has to come before a video is asked for: a
    // service that was not initialised reports the video as not watched.
    ads = DesktopAds();
    ASSERT_NE(ads, nullptr);
    ads->Initialize();
  }
  void TearDown() override {
    // An open card is closed while the world of the base fixture still exists, so this must stay
    // ahead of the base TearDown.
    ads->Close();
    FlowTest::TearDown();
  }

  // A fatal assertion in a helper leaves only the helper. After a failed press the test goes on,
  // so the path printed here is the first failure to look at.
  void Click(const char* path) { ASSERT_TRUE(vg::ui::ClickByPath(*world, path)) << path; }
  // Gives null both when no object has the name and when the object lacks the component.
  template <class T>
  T* Row(const char* name) {
    vg::Object* o = world->Find(name);
    return o ? o->GetComponent<T>() : nullptr;
  }
  // The device clock, seconds after the first start's stamp.
  void ClockAt(int64_t seconds) { vg::Device::SetFixedLocalTime(vg::FromUnixTime(start + seconds)); }

  PageMainGame* page = nullptr;
  SponsorCardAds* ads = nullptr;
  // Waits are counted from this moment, so ClockAt(wait) is exactly the end of the first wait and
  // ClockAt(wait - 1) is one second too early.
  const int64_t start = vg::ToUnixTime({2019, 3, 7, 10, 20, 30});
};

// ---- the shop -------------------------------------------------------------------------------

TEST_F(EconomyScreensTest, HeadStartsSellUntilTheCapAndTheNextIsRefusedInRedForASecond) {
  // Seven purchases take the stock from 3 to the cap of 10. The eighth price stays in the purse,
  // so the next press is refused for the cap and not for missing coins.
  const int price = Economy::Price(ShopItem::headStart);
  Modules::totalCoin = price * 8;
  Click("ButtonShop");
  ASSERT_TRUE(IsShown("Shop"));
  auto* row = Row<BuyItemRow>("RowHeadStart");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->textNote->text(), En(AllLanguages::shopTotal) + " 3");
  EXPECT_EQ(row->textCost->text(), std::to_string(price));
  for (int i = 0; i < 7; ++i) Click("ButtonBuyHeadStart");
  EXPECT_EQ(Modules::totalHeadStart, 10);
  EXPECT_EQ(row->textNote->text(), En(AllLanguages::shopTotal) + " 10");
  EXPECT_EQ(TextOfObject(ScreenNamed("Shop")->gameObject()->FindChildByName("Coins")->Find("Value")),
            std::to_string(price));

  Click("ButtonBuyHeadStart");
  EXPECT_EQ(Modules::totalHeadStart, 10);
  EXPECT_EQ(Modules::totalCoin, price) << "the refused one took nothing";
  EXPECT_EQ(row->textNote->text(), En(AllLanguages::shopMaxNumber));
  EXPECT_EQ(row->textNote->color, row->colorNotCoin);
  // Checked on both sides of one second: the message is still up after 0.9 and gone after 1.1,
  // with the old text and colour back.
  RunSeconds(0.9f);
  EXPECT_TRUE(row->showingMessage());
  RunSeconds(0.2f);
  EXPECT_FALSE(row->showingMessage());
  EXPECT_EQ(row->textNote->text(), En(AllLanguages::shopTotal) + " 10");
  EXPECT_EQ(row->textNote->color, row->originColorNote);

  // One coin below the price, so the other refusal text appears and the starting stock of 5 boards
  // stays as it was.
  Modules::totalCoin = Economy::Price(ShopItem::hoverboard) - 1;
  Click("ButtonBuyHoverboard");
  EXPECT_EQ(Row<BuyItemRow>("RowHoverboard")->textNote->text(), En(AllLanguages::shopNotEnough));
  EXPECT_EQ(Modules::totalSkis, 5);
}

TEST_F(EconomyScreensTest, AnUpgradeRowShowsThePriceOfTheNextLevelAndItsBar) {
  // 3500 is the sum of the first three prices, 500, 1000 and 2000, so the purse is empty after the
  // third press and the fourth is refused.
  Modules::totalCoin = 3500;
  Click("ButtonShop");
  Click("ButtonShopUpgrades");
  EXPECT_TRUE(static_cast<PageShopItems*>(ScreenNamed("Shop"))->upgradesShown());
  auto* row = Row<UpgradeRow>("RowMagnet");
  ASSERT_NE(row, nullptr);
  // Counts the pips drawn in the lit colour. The bar is thereby checked against the level from
  // what the row shows.
  auto lit = [row] {
    int n = 0;
    for (auto* pip : row->pips) n += pip->color == row->pipOn ? 1 : 0;
    return n;
  };
  EXPECT_EQ(row->textCost->text(), "500");
  Click("ButtonUpgradeMagnet");
  Click("ButtonUpgradeMagnet");
  EXPECT_EQ(Modules::levelUpgradeMagnet, 2);
  EXPECT_EQ(row->textCost->text(), "2000");
  EXPECT_EQ(lit(), 2);
  Click("ButtonUpgradeMagnet");
  EXPECT_EQ(Modules::totalCoin, 0);
  Click("ButtonUpgradeMagnet");
  EXPECT_TRUE(row->showingError());
  EXPECT_FALSE(row->progressBox->activeSelf()) << "the message takes the bar's place";
  EXPECT_EQ(row->textNote->text(), En(AllLanguages::shopNotEnough));
  // A little over the second the message lasts, after which the bar returns and the note is
  // hidden.
  RunSeconds(1.1f);
  EXPECT_TRUE(row->progressBox->activeSelf());
  EXPECT_FALSE(row->textNote->gameObject()->activeSelf());

  // From level 9 the last level costs the highest price; then the label stays and the bar is full.
  Modules::levelUpgradeMagnet = 9;
  Modules::totalCoin = 300000;
  // The level and coins were set behind the row's back, so it has to be told to read them again
  // before its label can be checked.
  row->LoadDataNow();
  EXPECT_EQ(row->textCost->text(), "256000");
  // This press costs 256000 and leaves 44000. That is below the price still on the label, which is
  // why the next press is answered with missing coins although the level is already at its cap.
  Click("ButtonUpgradeMagnet");
  EXPECT_EQ(row->textCost->text(), "256000");
  EXPECT_FLOAT_EQ(row->progress(), 1);
  EXPECT_EQ(lit(), 10);
  Click("ButtonUpgradeMagnet");  // too few coins for the label's price: that is said first
  EXPECT_EQ(row->textNote->text(), En(AllLanguages::shopNotEnough));
  // Enough coins again, so the level cap is now what refuses the press, and the purse must stay
  // untouched.
  Modules::totalCoin = 300000;
  Click("ButtonUpgradeMagnet");
  EXPECT_EQ(row->textNote->text(), En(AllLanguages::shopMaxLevel));
  EXPECT_EQ(Modules::totalCoin, 300000);
  EXPECT_EQ(Modules::levelUpgradeMagnet, 10);
}

TEST_F(EconomyScreensTest, OpeningARowClosesTheRowOpenBefore) {
  Click("ButtonShop");
  auto* hover = Row<ButtonDownItem>("RowHoverboard");
  auto* head = Row<ButtonDownItem>("RowHeadStart");
  ASSERT_TRUE(hover && head);
  Click("ButDownHoverboard");
  Steps(5);
  // A closed row is 84 high and an open one 160. The difference of 76 is covered in ten steps of
  // 7.6, so after five the height is 122.
  EXPECT_FLOAT_EQ(hover->row->sizeDelta.y, 84 + 5 * 7.6f);
  Click("ButDownHoverboard");  // ignored while it moves
  Steps(5);
  EXPECT_TRUE(hover->statusOpen);
  // Five more steps finish the opening. Had the press in the middle been obeyed, the row would not
  // have arrived at 160 here.
  EXPECT_FLOAT_EQ(hover->row->sizeDelta.y, 160);
  Click("ButDownHeadStart");
  // One press moves two rows: within the same ten steps the new row opens and the earlier one
  // shrinks back to 84.
  Steps(10);
  EXPECT_TRUE(head->statusOpen);
  EXPECT_FALSE(hover->statusOpen);
  EXPECT_FLOAT_EQ(hover->row->sizeDelta.y, 84);
  Click("ButDownHeadStart");
  Steps(10);
  EXPECT_FALSE(head->statusOpen);
}

// ---- mystery boxes ----------------------------------------------------------------------------

TEST_F(EconomyScreensTest, ABoxBoughtInTheShopOpensOnceAndGoesBackToTheShop) {
  // Exactly one box can be paid for, so the purse is empty once the opening page appears.
  Modules::totalCoin = Economy::Price(ShopItem::mysteryBox);
  Click("ButtonShop");
  Click("ButtonBuyChestBox");
  ASSERT_TRUE(IsShown("MysteryBox"));
  EXPECT_FALSE(IsShown("Shop"));
  EXPECT_EQ(Modules::totalCoin, 0);
  // The opening page serves both the shop and the end of a run; this field holds where it goes
  // when the boxes are done.
  EXPECT_EQ(Modules::nextPageOpenBox, "ShopItems");
  auto* box = static_cast<PageOpenMysteryBox*>(ScreenNamed("MysteryBox"));

  Click("ButtonTapBox");
  Click("ButtonTapBox");  // taps in the first second are ignored
  // Long enough for the box to be open and its reward known, but still inside the second in which
  // taps are ignored. The tap that follows therefore has to leave the page where it is.
  RunSeconds(0.6f);
  EXPECT_TRUE(box->openDone());
  EXPECT_EQ(box->opened(), 1);
  EXPECT_EQ(Modules::mysteryBoxesToOpen, 0);
  EXPECT_GT(box->lastReward().amount, 0);
  Click("ButtonTapBox");
  EXPECT_TRUE(IsShown("MysteryBox")) << "the reward cannot be skipped";
  // Brings the time to 1.1 seconds, past the wait, so the next tap closes the page.
  RunSeconds(0.5f);
  Click("ButtonTapBox");
  EXPECT_TRUE(IsShown("Shop"));
  EXPECT_FALSE(IsShown("MysteryBox"));
  // The tap that closes the page must not open a second box.
  EXPECT_EQ(box->opened(), 1);
}

TEST_F(EconomyScreensTest, BoxesWonInARunOpenOneAfterAnotherThenTheLeaderboardsPage) {
  Modules::mysteryBoxesToOpen = 3;
  Modules::statusGame = StatusGame::over;
  // With boxes waiting, the end of a run shows the box page first and the leaderboards only after
  // the last box.
  RunRules::HandleGameOver();
  ASSERT_TRUE(IsShown("MysteryBox"));
  auto* box = static_cast<PageOpenMysteryBox*>(ScreenNamed("MysteryBox"));
  // A box can pay any of five kinds, so the five balances are added up. Whatever was drawn, the
  // sum has to grow.
  const int before = Modules::totalCoin + Modules::totalKey + Modules::totalSkis + Modules::totalHeadStart +
                     Modules::totalScoreBooster;
  // In each round the first tap opens a box, 1.1 seconds pass the wait, and the second tap goes
  // on. The stock reads 2, 1 and 0, and the third closing tap leads to the leaderboards.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(box->openDone());
    Click("ButtonTapBox");
    RunSeconds(1.1f);
    EXPECT_EQ(Modules::mysteryBoxesToOpen, 2 - i);
    Click("ButtonTapBox");
  }
  EXPECT_EQ(box->opened(), 3);
  EXPECT_TRUE(IsShown("Leaderboards"));
  EXPECT_GT(Modules::totalCoin + Modules::totalKey + Modules::totalSkis + Modules::totalHeadStart +
                Modules::totalScoreBooster,
            before);
}

// ---- free rewards and the sponsor card ----------------------------------------------------------

TEST_F(EconomyScreensTest, AFreeKeyAfterItsWaitAndAVideoWatchedToTheEnd) {
  auto* keys = static_cast<CooldownReward*>(ScreenNamed("FreeKeys"));
  const int wait = keys->secondsCooldown;
  // One second before the wait ends, which is the last moment at which nothing may be claimed.
  ClockAt(wait - 1);
  Click("ButtonGetKeys");
  EXPECT_FALSE(keys->allowClick());
  EXPECT_EQ(keys->textStatus->text(), En(AllLanguages::menuPleaseWait));
  EXPECT_FALSE(vg::ui::ClickByPath(*world, "ButtonViewAdsKeys")) << "nothing to claim yet";
  // Calls the handler directly, past the button that cannot be pressed. The handler has to refuse
  // on its own as well.
  keys->ButtonViewAdsClick();
  EXPECT_FALSE(ads->showing());

  ClockAt(wait);
  RunSeconds(1.05f);  // the bar is brought up to date once a second
  EXPECT_TRUE(keys->allowClick());
  EXPECT_FLOAT_EQ(keys->runProgress->fillAmount, 1);
  EXPECT_EQ(keys->textStatus->text(), En(AllLanguages::menuClickView));

  // Closed early: nothing paid, and the wait has started again.
  Click("ButtonViewAdsKeys");
  ASSERT_TRUE(ads->showing());
  // Less than the card's full time, so closing it now counts as not watched.
  RunSeconds(2);
  Click("ButtonSponsorClose");
  EXPECT_FALSE(ads->showing());
  EXPECT_EQ(Modules::totalKey, 0);
  EXPECT_EQ(ads->rewardedClosedEarly(), 1);
  EXPECT_FALSE(keys->allowClick());
  // The device clock stands still during the test, so 0 means the stamp was written again at this
  // very time, although no key was paid.
  EXPECT_EQ(Economy::SecondsSinceClaim("GetKey"), 0);

  // After the next wait, watched to the end: one key.
  ClockAt(2 * wait);
  // The stamp was renewed at one wait, so the next one ends at twice the wait. The extra 1.05
  // seconds give the box its once-a-second update.
  RunSeconds(1.05f);
  Click("ButtonViewAdsKeys");
  // Passes the full time of the card. Payment still waits for the close button, since the service
  // reports its result on closing.
  RunSeconds(ads->seconds + 0.1f);
  EXPECT_EQ(Modules::totalKey, 0) << "paid when the card is closed";
  Click("ButtonSponsorClose");
  EXPECT_EQ(Modules::totalKey, 1);
  EXPECT_EQ(ads->rewardedCompleted(), 1);
  EXPECT_EQ(keys->textTotal->text(), "1");
}

TEST_F(EconomyScreensTest, ClosingTheBoxStopsItsUpdatesAndReopeningResumesFromTheStamp) {
  auto* boards = static_cast<CooldownReward*>(ScreenNamed("FreeHoverboards"));
  const int wait = boards->secondsCooldown;
  ClockAt(wait / 2);
  Click("ButtonGetHoverboard");
  // The tolerance allows for an odd wait, where the integer division loses half a second.
  EXPECT_NEAR(boards->runProgress->fillAmount, 0.5f, 0.01f);
  EXPECT_TRUE(boards->IsInvoking());
  Click("ButtonCloseHoverboards");
  EXPECT_FALSE(boards->IsInvoking());
  ClockAt(wait + 5);
  // Long enough for an update to have run if closing the box had not stopped the repeating call.
  RunSeconds(1);
  EXPECT_NEAR(boards->runProgress->fillAmount, 0.5f, 0.01f) << "not updated while closed";
  Click("ButtonGetHoverboard");
  EXPECT_TRUE(boards->allowClick()) << "full at once on opening";

  // A clock set back before the stamp: the wait starts again from now and the box closes.
  ClockAt(-3600);
  // The clock is now an hour before the saved stamp, so the time since the claim is negative. The
  // next update notices this, stamps the present time and closes the box.
  RunSeconds(1.05f);
  EXPECT_FALSE(boards->isOpen());
  EXPECT_EQ(Economy::SecondsSinceClaim("GetSkis"), 0);
  ClockAt(-3600 + wait);
  // A full wait counts from the new stamp. With the old stamp kept, the player would have had to
  // wait an hour longer.
  EXPECT_EQ(Economy::SecondsSinceClaim("GetSkis"), wait);
}

TEST_F(EconomyScreensTest, TheSponsorCardIsHonestAboutWhatWasWatched) {
  int calls = 0;
  // Starts as true, so the first false below can only come from the callback.
  bool watched = true;
  auto done = [&](bool w) {
    ++calls;
    watched = w;
  };
  SponsorCardAds fresh;  // not initialised: shows nothing
  // The callback is called before this returns, with false. A caller gets its answer even when no
  // card is shown.
  fresh.ShowRewardedVideo(done);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(watched);

  ads->ShowRewardedVideo(done);
  EXPECT_TRUE(ads->showing());
  // The second request is answered at once with false, which makes two calls so far. The first
  // request stays open and gets its own answer when its card closes.
  ads->ShowRewardedVideo(done);  // one at a time
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(watched);
  // Stops 0.2 seconds before the end, so the back key closes the card too early to count.
  RunSeconds(ads->seconds - 0.2f);
  input->InjectKey(vg::InputKey::Back);  // the back key closes it, early
  world->Step(1.0f / 60);
  EXPECT_FALSE(ads->showing());
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(watched);
  EXPECT_TRUE(ScreenStack::Current()->Empty()) << "the back key went to the card alone";

  ads->ShowRewardedVideo(done);
  RunSeconds(ads->seconds + 0.05f);
  EXPECT_EQ(calls, 3) << "the card waits for its close button";
  // The full time has passed, so closing now reports true, and the callback has run once for each
  // of the four requests.
  ads->Close();
  EXPECT_EQ(calls, 4);
  EXPECT_TRUE(watched);
}

// ---- the too-few-keys dialog ------------------------------------------------------------------

TEST_F(EconomyScreensTest, TheKeyDialogShowsTheKeysNeededAndTriesTheContinueAgain) {
  // With bonusFirst at 1 the bonus for the first game over is already spent, and with timeSaveMe
  // at 1 the continue costs 2 keys. A fresh profile has none, so the dialog has something to ask
  // for.
  Modules::bonusFirst = 1;
  Modules::statusGame = StatusGame::over;
  Modules::timeSaveMe = 1;
  ASSERT_TRUE(ScreenStack::Current()->Open("BuyKeys"));
  vg::Object* d = ScreenNamed("BuyKeys")->gameObject();
  EXPECT_EQ(TextOfObject(d->FindChildByName("NeedKeys")), En(AllLanguages::playKeyNeed) + " 2");
  EXPECT_EQ(TextOfObject(d->FindChildByName("Total")), "0");
  Click("ButtonBuyKeysGetFree");
  EXPECT_EQ(ScreenStack::Current()->Top(), ScreenNamed("FreeKeys"));
  // The keys arrive while the free-keys box lies on top. The label in the dialog underneath must
  // follow without being opened again.
  Wallet::Grant(Balance::keys, 2);
  EXPECT_EQ(TextOfObject(d->FindChildByName("Total")), "2") << "keys won over it count at once";
  Click("ButtonCloseKeys");
  // Applies the continue once more: exactly 2 keys are held, so they are spent and the run goes
  // back to play.
  Click("ButtonBuyKeysApply");
  EXPECT_EQ(Modules::statusGame, StatusGame::play);
  EXPECT_EQ(Modules::totalKey, 0);
  EXPECT_FALSE(IsShown("BuyKeys"));

  // Still too few: the first game over ever pays its bonus, later ones end the run.
  struct Case {
    int bonusFirst;
    const char* shown;
  };
  // No keys are left after the continue above, so both rounds fall short and bonusFirst alone
  // decides which page comes next. The game state is set to over again because the continue
  // changed it, and closing all screens gives the next round an empty stack.
  for (const Case& c : {Case{0, "BonusFirst"}, Case{1, "Leaderboards"}}) {
    Modules::bonusFirst = c.bonusFirst;
    Modules::statusGame = StatusGame::over;
    ScreenStack::Current()->Open("BuyKeys");
    Click("ButtonBuyKeysApply");
    EXPECT_TRUE(IsShown(c.shown)) << c.shown;
    ScreenStack::Current()->CloseAll();
  }
}

// ---- the characters page ------------------------------------------------------------------------

TEST_F(EconomyScreensTest, TheCharactersPageBuysSelectsAndRefusesWithTheStatesItShows) {
  Click("ButtonHero");
  auto* heroes = static_cast<PageConstructHero*>(ScreenNamed("Characters"));
  ASSERT_TRUE(IsShown("Characters"));
  PageConstructHero::Tab& tab = heroes->heroes;
  EXPECT_EQ(tab.textValue->text(), En(AllLanguages::heroSelected));
  EXPECT_EQ(heroes->codeHeroChoose(), "001");
  ASSERT_EQ(tab.cards.size(), GameCharacters().characters.size());
  // One step for each card, since the page builds a single model per physics step to spread the
  // work.
  Steps(static_cast<int>(tab.cards.size()));
  EXPECT_EQ(heroes->thumbnailsBuilt(), static_cast<int>(tab.cards.size())) << "one model per physics step";
  ASSERT_NE(heroes->preview(), nullptr);
  EXPECT_EQ(heroes->preview()->GetComponent<HeroController>()->idHero, "001");

  // Locked: the price with too few coins; a press says so in red for a second.
  const int price = static_cast<int>(GameCharacters().FindCharacter("003")->costHero);
  // Picking a locked card changes the preview and shows the price. Being one coin short matters
  // only when the value button is pressed.
  Modules::totalCoin = price - 1;
  Click("CardHero003");
  EXPECT_EQ(tab.textValue->text(), std::to_string(price));
  EXPECT_EQ(heroes->preview()->GetComponent<HeroController>()->idHero, "003");
  Click("ButtonValueHero");
  EXPECT_EQ(tab.textValue->text(), En(AllLanguages::heroNotEnough));
  EXPECT_EQ(tab.textValue->color, heroes->colorError);
  Modules::totalCoin = price;
  // The purse now covers the price, yet the press must do nothing until the message has gone, or
  // the character would be bought from under the error text.
  Click("ButtonValueHero");  // ignored while the message shows
  EXPECT_EQ(Modules::codeHeroUse, "001");
  RunSeconds(1.1f);
  EXPECT_EQ(tab.textValue->text(), std::to_string(price));

  // Buyable with exactly the price: bought, in use, the coins gone, and so after a restart.
  Click("ButtonValueHero");
  EXPECT_EQ(tab.textValue->text(), En(AllLanguages::heroSelected));
  EXPECT_EQ(Modules::totalCoin, 0);
  EXPECT_EQ(Modules::codeHeroUse, "003");

  // Owned but not in use: UNLOCKED, selected for nothing.
  Click("CardHero001");
  EXPECT_EQ(tab.textValue->text(), En(AllLanguages::heroUnlocked));
  Click("ButtonValueHero");
  EXPECT_EQ(Modules::codeHeroUse, "001");
  // Picks 003 for the preview while 001 remains the one in use. The boards tab below depends on
  // this difference.
  Click("CardHero003");

  // The boards tab: the character picked rides the board picked.
  Click("ButtonTabBoards");
  EXPECT_FALSE(heroes->heroTabShown());
  EXPECT_EQ(heroes->codeSkisChoose(), "001");
  Click("CardBoard004");
  auto* rider = heroes->preview()->GetComponent<HeroController>();
  // The rider is the character picked on the other tab, 003, and not 001, which is in use.
  EXPECT_EQ(rider->idHero, "003");
  ASSERT_NE(rider->skisNow(), nullptr);
  EXPECT_EQ(rider->mySkis->name, "Board004");
  Restart();
  // Looking at cards stores nothing: 001 is still in use, and 003 is owned from the purchase
  // alone.
  EXPECT_EQ(Modules::codeHeroUse, "001");
  EXPECT_EQ(Modules::listHeroUnlock, (StringList{"001", "003"}));
}

}  // namespace
}  // namespace velgrim
