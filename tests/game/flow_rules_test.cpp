// The rules around a run: reset, continue prices, game-over totals and pages, the first-game
// bonus, banners, and the coin-sound pitch ramp.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/ui.h"
#include "flow_fixture.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include <nlohmann/json.hpp>

#include "game/runner/world_ambience.h"
#include "game/state/profile.h"
#include "game/state/state_dump.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/item_kinds.h"
#include "game/services/sponsor_card_ads.h"

namespace velgrim {
namespace {

// A page or dialog that counts how often it was opened.
class CountingScreen : public Screen {
 public:
  // The kind decides how the stack treats the screen: the tests below add pages for the end of a
  // run and a dialog for the bonus.
  explicit CountingScreen(Kind kind) : Screen(kind) {}
  int opened = 0;
  // Counting, instead of setting a flag, lets a test tell one opening from two.
  void OnOpen() override { ++opened; }
};

// Calls RunRules and the record's functions directly, without building the main page. Each test
// therefore makes just the objects its rule touches and puts them where the rule looks for them:
// in the record's slots or on the screen stack.
class FlowRulesTest : public FlowTest {
 protected:
  // The scene's stack with the main page's container as what pages cover.
  void MakeStack() {
    // A plain object stands in for the page's container. As the stack's base it is switched off
    // when a page opens over it, which the game-over test checks.
    main = world->CreateObject("Main");
    stack = world->CreateObject("Screens")->AddComponent<ScreenStack>();
    stack->base = main;
  }
  // The name given to the stack is the one the rules open the screen by, so it must match theirs
  // exactly, such as "NewBest". The world owns the screen; the pointer returned is only for
  // reading its count.
  CountingScreen* Add(const char* name, Screen::Kind kind) {
    auto* s = world->CreateObject(name)->AddComponent<CountingScreen>(kind);
    stack->Add(name, s);
    return s;
  }
  // Both stay null until MakeStack runs, so a test that needs screens calls it before Add.
  vg::Object* main = nullptr;
  ScreenStack* stack = nullptr;
};

TEST_F(FlowRulesTest, ContinuesCostOneThenTwoThenFourKeysAndARefusalChangesNothing) {
  // Three keys pay for exactly two continues: 3 - 1 = 2, then 2 - 2 = 0. The third costs 4 and has
  // to be refused.
  Modules::totalKey = 3;
  Modules::statusGame = StatusGame::over;
  Modules::speedGame = 0.9f;
  Modules::useMagnet = Modules::useRocket = true;

  EXPECT_TRUE(RunRules::HandleReborn());
  EXPECT_EQ(Modules::totalKey, 2);
  EXPECT_EQ(Modules::timeSaveMe, 1);
  EXPECT_EQ(Modules::statusGame, StatusGame::play);
  EXPECT_EQ(Modules::distanceEnemy, 2);
  EXPECT_FALSE(Modules::useMagnet || Modules::useRocket);

  // The continue above put the status back to play, so the next crash is set up by hand.
  Modules::statusGame = StatusGame::over;
  EXPECT_EQ(RunRules::PriceSaveMe(), 2);
  EXPECT_TRUE(RunRules::HandleReborn());
  EXPECT_EQ(Modules::totalKey, 0);
  EXPECT_EQ(Modules::timeSaveMe, 2);

  // With the status at over again, the check after the refusal can show that the run was not
  // resumed.
  Modules::statusGame = StatusGame::over;
  EXPECT_EQ(RunRules::PriceSaveMe(), 4);
  EXPECT_FALSE(RunRules::HandleReborn());
  EXPECT_EQ(Modules::totalKey, 0);
  EXPECT_EQ(Modules::timeSaveMe, 2);
  EXPECT_EQ(Modules::statusGame, StatusGame::over);
  // The hero's power-ups end before the record's continue, the chaser restarts last.
  const std::vector<std::string> once = {"continue: power-ups off", "continue: hero restarted",
                                         "continue: chaser restarted"};
  // Two paid continues log the three calls twice. The refused one must add none, so the hero and
  // chaser are left alone when the keys fall short.
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(cast->calls, twice);

  // What was spent is on disk at once.
  Restart();
  EXPECT_EQ(Modules::totalKey, 0);
}

TEST_F(FlowRulesTest, AContinueClearsTheWayButLeavesMarkersAndFixedBarriers) {
  // The shared fixture's world has no physics, and the obstacles here are made with colliders.
  world->AddSubsystem<vg::PhysicsWorld>();
  // The hero is not moved from where it is created, so the z of each object below serves as its
  // distance ahead.
  Modules::mainCharacter = world->CreateObject("Hero");
  // The collider and its information sit on a child part, while the controller sits on the root. A
  // continue has to go from the part through parentBarrier to the root, since it is the root that
  // is expected to be switched off.
  auto barrier = [&](const char* name, float z, bool neverDestroy) {
    vg::Object* root = world->CreateObject(name);
    root->AddComponent<BarrierController>()->startNow = true;
    root->transform.localPosition = {0, 0, z};
    vg::Object* part = world->CreateObject("Part", root);
    part->AddComponent<vg::BoxCollider>()->size = {2, 2, 2};
    auto* info = part->AddComponent<BarrierInformation>();
    info->parentBarrier = root;
    info->neverDestroy = neverDestroy;
    return root;
  };
  // Unlike a barrier, an item carries its trigger and its information on one object, so that
  // object itself is switched off.
  auto item = [&](const char* name, float z, TypeItems kind) {
    vg::Object* o = world->CreateObject(name);
    o->transform.localPosition = {0, 1, z};
    auto* col = o->AddComponent<vg::SphereCollider>();
    col->isTrigger = true;
    auto* info = o->AddComponent<ItemInformation>();
    info->typeItem = kind;
    info->startNow = true;
    return o;
  };
  // With the radius of 78 set below, the train at 20 and the coin at 30 are inside it and the far
  // train at 200 is outside. The bridge at 10, the gate at 15 and the tunnel end at 40 are inside
  // too, so they stay because of their flag or kind and not their distance.
  vg::Object* train = barrier("Train", 20, false);
  vg::Object* bridge = barrier("Bridge", 10, true);
  vg::Object* far = barrier("FarTrain", 200, false);
  vg::Object* coin = item("Coin", 30, TypeItems::coin);
  vg::Object* gate = item("Gate", 15, TypeItems::nextGate);
  vg::Object* tunnel = item("TunnelEnd", 40, TypeItems::endTunner);
  // A frame of zero seconds starts the components just made without moving the clock.
  world->Step(0);
  // The first continue costs one key. Without it the continue would be refused and nothing would
  // be cleared.
  Modules::totalKey = 1;
  Modules::speedGame = 0.78f;  // the cleared radius is 100 x 0.78

  ASSERT_TRUE(RunRules::HandleReborn());
  EXPECT_FALSE(train->activeSelf());
  // Being hidden is not enough: startNow must be cleared as well, on barriers and items alike.
  EXPECT_FALSE(train->GetComponent<BarrierController>()->startNow);
  EXPECT_FALSE(coin->activeSelf());
  EXPECT_FALSE(coin->GetComponent<ItemInformation>()->startNow);
  EXPECT_TRUE(bridge->activeSelf());
  EXPECT_TRUE(far->activeSelf());
  EXPECT_TRUE(gate->activeSelf());
  EXPECT_TRUE(tunnel->activeSelf());
}

TEST_F(FlowRulesTest, PriceStaysBoundedForAbsurdContinueCounts) {
  // Doubling from one key, 40 continues would give a price of 2 to the power of 40, far beyond a
  // 32-bit integer. A price that wrapped round to something small or negative would let this
  // continue through, so even two billion keys must not be enough.
  Modules::timeSaveMe = 40;
  Modules::totalKey = 2000000000;
  EXPECT_FALSE(RunRules::HandleReborn());
  EXPECT_EQ(Modules::totalKey, 2000000000);
}

TEST_F(FlowRulesTest, GameOverAddsCoinsAndOpensThePageTheRunEarned) {
  struct Case {
    const char* what;
    float score;
    int boxes;
    bool boxPage;
    const char* opened;  // "best", "ranks", "box"
    float bestAfter;
  };
  // Each case starts from a best of 100 and 40 coins. Only a score above the best counts as new,
  // so 100 against 100 leads to the rankings. The last case has boxes waiting but no page to open
  // them on, and falls back to the rankings.
  const Case cases[] = {
      {"a new best", 250, 0, true, "best", 250},
      {"equal to the best is not new", 100, 0, true, "ranks", 100},
      {"a mystery box waits to be opened", 50, 1, true, "box", 100},
      {"boxes but no box page in the scene", 50, 2, false, "ranks", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Modules::totalCoin = 40;
    Modules::totalScore = 100;
    // The cases share one store, and the first leaves a best of 250 in it. Writing 100 back lets
    // the later cases read the right best after their restart.
    SaveProfile(Modules::totalScore);
    Modules::coinPlayer = 7;
    Modules::scorePlayer = c.score;
    Modules::mysteryBoxesToOpen = c.boxes;
    // A different value to begin with, so that finding "ShowAchievement" afterwards proves that
    // game over set it.
    Modules::nextPageOpenBox = "ShopItems";
    MakeStack();
    CountingScreen* best = Add("NewBest", Screen::Kind::page);
    CountingScreen* ranks = Add("Leaderboards", Screen::Kind::page);
    // Null when the case has no box page; the check on it below is then skipped.
    CountingScreen* box = c.boxPage ? Add("MysteryBox", Screen::Kind::page) : nullptr;
    SponsorCardAds* ads = DesktopAds();
    ASSERT_NE(ads, nullptr);
    // Compared as a difference, because the count may already be above zero when a case begins.
    const int adverts = ads->interstitialRequests();

    RunRules::HandleGameOver();

    // 40 coins in total plus the 7 of the run.
    EXPECT_EQ(Modules::totalCoin, 47);
    EXPECT_TRUE(Modules::showScorePlay);
    EXPECT_FLOAT_EQ(Modules::totalScore, c.bestAfter);
    EXPECT_EQ(ads->interstitialRequests(), adverts + 1);
    EXPECT_FALSE(main->activeSelf());
    const std::string opened = c.opened;
    // Checking each page's count, and not just the expected page, shows that the others stayed
    // closed.
    EXPECT_EQ(best->opened, opened == "best" ? 1 : 0);
    EXPECT_EQ(ranks->opened, opened == "ranks" ? 1 : 0);
    if (box) {
      EXPECT_EQ(box->opened, opened == "box" ? 1 : 0);
    }
    if (opened == "box") {
      EXPECT_EQ(Modules::nextPageOpenBox, "ShowAchievement");
    }

    // Reloading the record shows that game over had already saved the coins and the best score.
    Restart();
    EXPECT_EQ(Modules::totalCoin, 47);
    EXPECT_FLOAT_EQ(Modules::totalScore, c.bestAfter);
    // The next case makes a stack of its own, so this one has to be gone first.
    world->Destroy(stack->gameObject());
    world->Step(0);
  }
}

TEST_F(FlowRulesTest, FirstGameBonusPaysOnceAndUnlocksTheRewardBoardOnce) {
  MakeStack();
  CountingScreen* dialog = Add("BonusFirst", Screen::Kind::dialog);
  Modules::totalCoin = 12;

  // The payment is 5000 coins: 12 + 5000 = 5012. The call also adds board "002", sets bonusFirst
  // and opens the dialog.
  RunRules::ShowBonusFirst();
  EXPECT_EQ(Modules::totalCoin, 5012);
  EXPECT_EQ(Modules::listSkisUnlock, (StringList{"001", "002"}));
  EXPECT_EQ(Modules::bonusFirst, 1);
  EXPECT_EQ(dialog->opened, 1);
  EXPECT_TRUE(dialog->gameObject()->activeSelf());

  // A board already owned is not listed twice.
  RunRules::ShowBonusFirst();
  EXPECT_EQ(Modules::listSkisUnlock, (StringList{"001", "002"}));

  Restart();
  // Both calls paid, 12 + 5000 + 5000. The function does not look at bonusFirst to hold back a
  // payment, so it is up to the caller to call it for the first game only.
  EXPECT_EQ(Modules::totalCoin, 10012);
  EXPECT_EQ(Modules::bonusFirst, 1);
  EXPECT_EQ(Modules::listSkisUnlock, (StringList{"001", "002"}));
}

TEST_F(FlowRulesTest, ResetPutsTheRunBackAndClearsItsPanels) {
  // The values set here differ from those a reset gives, so a field the reset skipped would fail
  // its check below.
  Modules::statusGame = StatusGame::over;
  Modules::speedGame = 1.4f;
  Modules::coinPlayer = 9;
  Modules::scorePlayer = 800;
  Modules::xPointPlayer = 4;
  Modules::timeSaveMe = 3;
  Modules::useCable = Modules::useBonus = true;
  Modules::allowUseHoverbike = false;
  Modules::pitchCoin = 0.8f;
  Modules::oldTime = 3;
  Modules::startViewOnline = true;
  Modules::gameGuide = "YES";
  Modules::stepGuide = 3;

  vg::ui::Canvas* canvas = vg::ui::CreateCanvas(*world, "C");
  vg::Object* root = canvas->gameObject();
  // The panels are handed over through the record's slots. The guide's parts are told apart by
  // their object names, so those names must stay as they are.
  Modules::textXPointPlay = vg::ui::CreateText(root, "XPoint", vg::ui::Layout::Fill(), "x4")->gameObject();
  Modules::panelHighScoreNow = vg::ui::CreateRect(root, "Rival", vg::ui::Layout::Fill());
  Modules::panelCrackGlass = vg::ui::CreateRect(root, "Crack", vg::ui::Layout::Fill());
  Modules::containButtonBuy = vg::ui::CreateRect(root, "Buy", vg::ui::Layout::Fill());
  vg::ui::CreateRect(Modules::containButtonBuy, "headStart", vg::ui::Layout::Fill());
  vg::Object* guide = vg::ui::CreateRect(root, "Guide", vg::ui::Layout::Fill());
  // The guide is left in the middle of a step, with its text hidden and the arrow turned by 90
  // degrees. The reset has to bring back the first step: text shown, "Swipe left", arrow at 0 and
  // no item icon.
  vg::ui::CreateText(guide, "TextGuide", vg::ui::Layout::Fill(), "Swipe up")->gameObject()->SetActive(false);
  vg::Object* arrow = vg::ui::CreateRect(guide, "ArrowGuide", vg::ui::Layout::Fill());
  arrow->transform.SetLocalEulerAngles({0, 0, 90});
  vg::ui::Image* icon = vg::ui::CreateImage(guide, "IconItemBuy", vg::ui::Layout::Fill());
  Modules::panelGameGuide = guide;
  struct ResetCount : vg::Component {
    int resets = 0;
    void Awake() override {
      Listen<events::RunReset>([this](const events::RunReset&) { ++resets; });
    }
  };
  // Made before the reset so that it is already listening when the event is published.
  auto* heard = world->CreateObject("Missions")->AddComponent<ResetCount>();

  RunRules::ResetGame();
  // Gives the world a frame to finish removing the button before the children are counted.
  world->Step(0);

  EXPECT_EQ(Modules::statusGame, StatusGame::menu);
  EXPECT_FLOAT_EQ(Modules::speedGame, 0.78f);
  EXPECT_EQ(Modules::coinPlayer, 0);
  EXPECT_EQ(Modules::scorePlayer, 0);
  EXPECT_EQ(Modules::timeSaveMe, 0);
  EXPECT_FALSE(Modules::useCable || Modules::useBonus);
  EXPECT_TRUE(Modules::allowUseHoverbike);
  EXPECT_FLOAT_EQ(Modules::pitchCoin, 0.95f);
  EXPECT_EQ(Modules::oldTime, 0);
  EXPECT_FALSE(Modules::startViewOnline);
  EXPECT_EQ(Modules::stepGuide, 0);
  EXPECT_EQ(TextOfObject(Modules::textXPointPlay), "x1");
  EXPECT_FALSE(Modules::panelHighScoreNow->activeSelf());
  EXPECT_FALSE(Modules::panelCrackGlass->activeSelf());
  EXPECT_EQ(Modules::containButtonBuy->childCount(), 0);
  vg::Object* text = guide->Find("TextGuide");
  EXPECT_TRUE(text->activeSelf());
  EXPECT_EQ(TextOfObject(text), "Swipe left");
  EXPECT_NEAR(arrow->transform.localEulerAngles().z, 0, 1e-3);
  EXPECT_FALSE(icon->enabled());
  EXPECT_EQ(heard->resets, 1) << "missions, challenges and the rivals hear of it";
}

TEST_F(FlowRulesTest, CoinSoundsRampThePitchAndDropTheOnesTooClose) {
  Modules::pitchCoin = 0.95f;
  Modules::oldTime = 0;
  // Starting at 10 puts the first coin long after the time of 0 set above, so it opens the ramp at
  // 0.75. Steps of 0.04 then reach 0.95 at the sixth coin, and the seventh stays there.
  double t = 10;
  auto coinAt = [&](double at) {
    // The clock is set by hand instead of stepping frames, which makes the gaps between coins
    // exact.
    world->time.time = at;
    Modules::PlayAudioClipFree(&clip, true);
  };
  // 0.2 s apart: 0.75, 0.79, ... capped at 0.95.
  const float expected[] = {0.75f, 0.79f, 0.83f, 0.87f, 0.91f, 0.95f, 0.95f};
  for (float pitch : expected) {
    coinAt(t);
    EXPECT_NEAR(Modules::pitchCoin, pitch, 1e-5) << "at " << t;
    t += 0.2;
  }
  // 0.05 s after the last one: dropped, the ramp does not move.
  const float before = Modules::pitchCoin;
  // The pitch alone can't show that a coin was dropped, since at the cap of 0.95 a played one
  // would leave it unchanged too. The time of the last coin played, read from the state dump, does
  // tell them apart.
  auto playedAt = [] { return nlohmann::json::parse(DumpStateJson())["oldTimePlayCoin"].get<double>(); };
  const double lastPlayed = playedAt();
  // The loop leaves t 0.2 s past the last coin: that one played at 11.2, so this one comes at
  // 11.25.
  coinAt(t - 0.2 + 0.05);
  EXPECT_EQ(Modules::pitchCoin, before);
  EXPECT_EQ(playedAt(), lastPlayed);
  // A pause of half a second starts the ramp over.
  coinAt(t + 0.5);
  EXPECT_NEAR(Modules::pitchCoin, 0.75f, 1e-6);
}

TEST_F(FlowRulesTest, EffectsTakeAFreeSourceOrCutTheFirstAndObeyTheSoundSetting) {
  world->time.time = 5;
  // No frame runs between the calls, so the one-second clips are still playing and three calls
  // fill the pool's three sources.
  for (int i = 0; i < 3; ++i) Modules::PlayAudioClipFree(&clip);
  EXPECT_EQ(Playing(), 3);
  for (auto* s : Modules::audioSource) EXPECT_EQ(s->pitch, 1);
  // All busy: the first source is cut and reused.
  Modules::audioSource[0]->pitch = 0.5f;
  Modules::PlayAudioClipFree(&clip);
  EXPECT_EQ(Modules::audioSource[0]->pitch, 1);

  // Silences the pool first, so that a count of 0 at the end can only mean that the muted calls
  // started nothing.
  for (auto* s : Modules::audioSource) s->Stop();
  Modules::volumeAction = 0;
  Modules::PlayAudioClipFree(&clip);
  Modules::PlayAudioClipFree(&clip, true);
  Modules::PlayAudioClipFree(nullptr);
  EXPECT_EQ(Playing(), 0);
  EXPECT_FLOAT_EQ(Modules::pitchCoin, 0.95f);  // a muted coin leaves the ramp alone
}

TEST_F(FlowRulesTest, MusicLoopsOnTheTargetAtTheMusicVolume) {
  vg::Object* target = world->CreateObject("Page");
  // Even at volume 0 the source is made and set to loop.
  Modules::volumeBackground = 0;
  Modules::PlayAudioClipLoop(&clip, target);
  auto* source = target->GetComponent<vg::AudioSource>();
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->loop);
  EXPECT_EQ(source->volume, 0);
  EXPECT_EQ(source->group, vg::AudioGroup::Music);
  // Played again: the same source, not a second one.
  Modules::volumeBackground = 1;
  Modules::PlayAudioClipLoop(&clip, target);
  // GetComponent would return one source even if there were two, so the whole list is fetched and
  // counted.
  std::vector<vg::AudioSource*> all;
  target->GetComponents(all);
  EXPECT_EQ(all.size(), 1u);
  EXPECT_EQ(source->volume, 1);
}

TEST_F(FlowRulesTest, BannersShowTheirTextsAndAWinPaysItsBonus) {
  vg::ui::Canvas* canvas = vg::ui::CreateCanvas(*world, "C");
  // The order of the children matters: the texts are read through the panel's second child, so
  // "Back" has to be made before "Texts".
  auto banner = [&](const char* name, int texts) {
    vg::Object* p = vg::ui::CreateRect(canvas->gameObject(), name, vg::ui::Layout::Fill());
    vg::ui::CreateRect(p, "Back", vg::ui::Layout::Fill());
    vg::Object* holder = vg::ui::CreateRect(p, "Texts", vg::ui::Layout::Fill());
    for (int i = 0; i < texts; ++i) vg::ui::CreateText(holder, "T" + std::to_string(i), vg::ui::Layout::Fill(), "");
    // Switched off before the sound component is added, so that building the banner does not count
    // as showing it.
    p->SetActive(false);
    p->AddComponent<PlayAudioOnEnable>();
    return p;
  };
  // A clip of its own, so that the banners' sounds can be told from others in the pool.
  vg::AudioClip bonusText;
  bonusText.sampleRate = 8000;
  bonusText.samples.assign(8000, 0.1f);
  Modules::audioBonusText = &bonusText;
  // Each banner that shows starts the one-second bonus-text sound on a free source.
  auto bonusSounds = [&] {
    // The clips last a second and this test steps no frames, so started sounds keep playing and
    // the count adds up from banner to banner.
    int n = 0;
    for (vg::AudioSource* s : Modules::audioSource) n += s->isPlaying() && s->clip.get() == &bonusText;
    return n;
  };
  Modules::panelTextEffectBonus = banner("Bonus", 2);
  Modules::panelTextEffectWinLose = banner("WinLose", 3);
  auto text = [](vg::Object* panel, int i) { return TextOfObject(panel->GetChild(1)->GetChild(i)); };

  RunRules::ShowMessageBonusRoad(1);
  EXPECT_EQ(text(Modules::panelTextEffectBonus, 0), AllLanguages::Text(AllLanguages::playLoseTop, 0));
  EXPECT_EQ(bonusSounds(), 1);
  // Shown with a win or lose message: a bonus-road banner does not replace it, nor sounds.
  RunRules::ShowMessageBonusRoad(2);
  EXPECT_EQ(RunRules::oldTypeMessage(), 1);
  EXPECT_EQ(bonusSounds(), 1);
  // Hidden by hand, which makes room for the next bonus-road banner.
  Modules::panelTextEffectBonus->SetActive(false);
  RunRules::ShowMessageBonusRoad(2);
  EXPECT_EQ(text(Modules::panelTextEffectBonus, 1), AllLanguages::Text(AllLanguages::playRoad, 0));
  EXPECT_EQ(bonusSounds(), 2);

  Modules::totalCoin = 10;
  // Type 0 is a win and pays its amount: 10 + 200 = 210.
  RunRules::ShowMessageWinLose(0, "3 wins", 200);
  EXPECT_EQ(text(Modules::panelTextEffectWinLose, 0), AllLanguages::Text(AllLanguages::playYouWin, 0));
  EXPECT_EQ(text(Modules::panelTextEffectWinLose, 2), "+200 " + AllLanguages::Text(AllLanguages::playCoins, 0));
  EXPECT_EQ(Modules::totalCoin, 210);
  // Type 1 is a loss. It is given 500 to show that the amount is not paid, and its texts are
  // updated although the win's banner is still up.
  RunRules::ShowMessageWinLose(1, "", 500);
  EXPECT_FALSE(Modules::panelTextEffectWinLose->GetChild(1)->GetChild(1)->activeSelf());
  EXPECT_EQ(Modules::totalCoin, 210);
  EXPECT_EQ(bonusSounds(), 3);  // the win's banner sounded; the loss came while it still showed
}

}  // namespace
}  // namespace velgrim
