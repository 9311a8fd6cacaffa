// The shared interface helpers: power-up timer bars (slots, columns, settling, restarts,
// pauses, ends), the counting score effect, the sensitivity rule, frame steps, tree search,
// layers, cards, button looks, self-sizing labels, pop-ups and the small scene switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/layers.h"
#include "engine/ui/ui.h"
#include "game/state/modules.h"
#include "engine/audio/audio.h"
#include "game/core/game_events.h"
#include "game/runner/swipe_recognizer.h"
#include "game/ui/helpers/ui_helpers.h"

namespace velgrim {
namespace {

namespace ui = vg::ui;
using vg::Color;
using vg::Object;
using vg::Vec2;

constexpr TypeItems kSneaker = TypeItems::sneaker;
constexpr TypeItems kMagnet = TypeItems::magnet;
constexpr TypeItems kJetpack = TypeItems::jetpack;
constexpr TypeItems kXPoint = TypeItems::xpoint;
constexpr TypeItems kHoverboard = TypeItems::hoverboard;
constexpr TypeItems kHoverbike = TypeItems::hoverbike;

// The hero's side of the bars: which bars ran out.
struct TimeUpHeard : vg::Component {
  // Not owned: it points to the fixture's vector and must be set before the first event, because
  // the handler uses it without a null check.
  std::vector<TypeItems>* ended = nullptr;
  void Awake() override {
    Listen<events::PowerUpTimeUp>([this](const events::PowerUpTimeUp& e) { ended->push_back(e.kind); });
  }
};

// Makes durations easy to count: one second is 50 steps, and the 0.3 s closing of a bar is 15.
constexpr float kStep = 0.02f;  // one frame = one physics step

// A run interface: a canvas with the bar column, and a hero that records what it is told.
class UiHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Modules is global, so values left by an earlier test are cleared before anything is built.
    Modules::ResetToInitialValues();
    vg::Random::Seed(7);
    ui::Canvas::SetScreenSize({480, 800});
    canvas = ui::CreateCanvas(world, "Canvas");
    CreateEatItemsColumn(canvas->gameObject(), ui::Layout::At({0, 160}, {980, 300}, ui::kBottom));
    Modules::statusGame = StatusGame::play;
    // Either consumable on offer would confine the bars to the right column; zero for both leaves
    // both columns open.
    Modules::totalHeadStart = 0;
    Modules::totalScoreBooster = 0;
    vg::World::BuildScope scope(world);
    // The pointer is filled in as soon as the component is added, before any bar can run out.
    world.CreateObject("Hero")->AddComponent<TimeUpHeard>()->ended = &ended;
  }
  // Runs before the world member is destroyed, so the globals do not keep pointers to its objects.
  void TearDown() override { Modules::ResetToInitialValues(); }

  // A power-up taken: its bar with the duration the hero gives it.
  PanelShowUseItem* Bar(TypeItems kind, vg::TextureId icon) {
    auto it = durations.find(kind);
    // The pair is a range in seconds, and equal ends give a fixed time: the default of 5 to 5 is
    // 250 steps.
    return SetPanelShowItem(kind, icon, it == durations.end() ? Vec2{5, 5} : it->second);
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Step(kStep);
  }
  // Returns a copy, so a test can close bars while going through the list.
  std::vector<PanelShowUseItem*> Bars() { return PanelShowUseItem::All(); }
  static Vec2 Pos(PanelShowUseItem* bar) {
    return {bar->transform().localPosition.x, bar->transform().localPosition.y};
  }

  vg::World world;
  ui::Canvas* canvas = nullptr;
  // Kinds missing from this map get the default time in Bar.
  std::map<TypeItems, Vec2> durations;
  std::vector<TypeItems> ended;
};

// ---- Slots and columns ----------------------------------------------------------------------

TEST(BarSlots, LowestFreeSlotAndOnlyOddOnesWithConsumables) {
  struct Case {
    std::vector<int> used;
    bool consumables;
    int slot;
  };
  // Without consumables the lowest unused number wins, so {0, 2} gives 1. With them only odd
  // numbers are tried: {1, 5} gives 3, and {0} gives 1 because the even slot is not a candidate.
  // The order of the used list does not matter.
  const Case cases[] = {
      {{}, false, 0},      {{}, true, 1},        {{0}, false, 1},     {{1}, true, 3},
      {{0, 1}, false, 2},  {{1, 3}, true, 5},    {{0, 2}, false, 1},  {{3}, false, 0},
      {{3, 1}, true, 5},   {{0}, true, 1},       {{0, 1, 2}, false, 3}, {{1, 5}, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.used) + (c.consumables ? " with consumables" : ""));
    EXPECT_EQ(ChooseBarSlot(c.used, c.consumables), c.slot);
  }
  // Even slots stand in the left column at x -490 and odd ones in the right at 250. Half the slot
  // number, rounded down, is the row, and rows are 60 apart: slot 4 is row 2, at y 120.
  EXPECT_EQ(BarSlotPosition(0), (Vec2{-490, 0}));
  EXPECT_EQ(BarSlotPosition(1), (Vec2{250, 0}));
  EXPECT_EQ(BarSlotPosition(3), (Vec2{250, 60}));
  EXPECT_EQ(BarSlotPosition(4), (Vec2{-490, 120}));
}

TEST_F(UiHelpersTest, HoverboardThenMagnetTakeBothColumnsAndTheMagnetStaysWhenTheBoardEnds) {
  durations[kHoverboard] = {1, 1};  // 50 steps
  durations[kMagnet] = {3, 3};
  // With four boards the label reads 3, as the one in use is not counted as left.
  Modules::totalSkis = 4;
  PanelShowUseItem* board = Bar(kHoverboard, 5);
  PanelShowUseItem* magnet = Bar(kMagnet, 6);
  ASSERT_NE(board, nullptr);
  ASSERT_NE(magnet, nullptr);
  EXPECT_EQ(board->numberSlot, 0);
  EXPECT_EQ(magnet->numberSlot, 1);
  EXPECT_EQ(Pos(board), (Vec2{-490, 0}));
  EXPECT_EQ(Pos(magnet), (Vec2{250, 0}));
  // The look: icon, full time, boards left on the hoverboard only.
  Object* b = board->gameObject();
  EXPECT_EQ(FindChildByName(b, "Icon")->GetComponent<ui::Image>()->texture, 5u);
  EXPECT_EQ(FindChildByName(b, "RunTime")->GetComponent<ui::Image>()->fillAmount, 1);
  EXPECT_EQ(FindChildByName(b, "Number")->GetComponent<ui::Text>()->text(), "3");
  EXPECT_EQ(FindChildByName(magnet->gameObject(), "Number")->GetComponent<ui::Text>()->text(), "");

  // 25 of 50 steps leave the fill at a half, and the next 25 use up the time and start the
  // closing.
  Steps(25);
  EXPECT_NEAR(FindChildByName(b, "RunTime")->GetComponent<ui::Image>()->fillAmount, 0.5f, 1e-6);
  Steps(25);
  EXPECT_TRUE(board->closing());
  EXPECT_TRUE(ended.empty()) << "the power-up ends when the bar has closed, not when it starts closing";
  // The closing lasts 15 steps. After 14 the hero has heard nothing; the two more steps go past
  // the end and bring the event.
  Steps(14);
  EXPECT_TRUE(ended.empty());
  Steps(2);
  EXPECT_EQ(ended, std::vector<TypeItems>{kHoverboard});
  ASSERT_EQ(Bars().size(), 1u);
  EXPECT_EQ(Bars()[0], magnet);
  // Slot 0 is free now, but it belongs to the other column. A bar moves down only within its own
  // column, so the magnet stays put.
  EXPECT_EQ(magnet->numberSlot, 1);
  EXPECT_EQ(Pos(magnet), (Vec2{250, 0}));
  EXPECT_FALSE(magnet->settling());
}

TEST_F(UiHelpersTest, WithAHeadStartBarsUseTheRightColumnAndFallIntoTheGap) {
  // One head start is enough to limit the bars to odd slots, which is why three bars get 1, 3 and
  // 5.
  Modules::totalHeadStart = 1;
  durations[kSneaker] = {1, 1};
  PanelShowUseItem* first = Bar(kSneaker, 1);
  PanelShowUseItem* second = Bar(kMagnet, 2);
  PanelShowUseItem* third = Bar(kXPoint, 3);
  EXPECT_EQ(first->numberSlot, 1);
  EXPECT_EQ(second->numberSlot, 3);
  EXPECT_EQ(third->numberSlot, 5);
  EXPECT_EQ(Pos(second), (Vec2{250, 60}));

  Steps(50 + 16);  // the sneaker bar runs out and closes
  ASSERT_EQ(ended, std::vector<TypeItems>{kSneaker});
  // The slot number changes at once when the bar below goes, while the position follows over the
  // next steps. Code that needs the bar's place on screen cannot derive it from the slot during
  // that time.
  EXPECT_EQ(second->numberSlot, 1);
  EXPECT_EQ(third->numberSlot, 3);
  // Each falls to its new row, never past it, and rests there.
  float last = Pos(second).y;
  EXPECT_GT(last, 0);
  int steps = 0;
  // The step limit keeps a bar that does not settle from hanging the test.
  while (second->settling() && steps < 100) {
    Steps(1);
    ++steps;
    EXPECT_LE(Pos(second).y, last);
    EXPECT_GE(Pos(second).y, 0);
    last = Pos(second).y;
  }
  EXPECT_LT(steps, 25) << "settles quickly";
  EXPECT_EQ(Pos(second), (Vec2{250, 0}));
  Steps(10);
  // The third bar falls as well, from row 2 at y 120 to row 1 at 60, and stops there without
  // following the second one down.
  EXPECT_EQ(Pos(third), (Vec2{250, 60}));
}

TEST_F(UiHelpersTest, ASecondPickupRestartsItsBarEvenWhileItCloses) {
  // A real range this time: the total is drawn in whole seconds, so 100, 150 or 200 steps are
  // possible, and each pickup draws anew.
  durations[kMagnet] = {2, 4};
  PanelShowUseItem* bar = Bar(kMagnet, 2);
  Steps(30);
  EXPECT_EQ(bar->runTimeCool(), 30);
  // The same pointer comes back, so a kind has one bar at a time and a pickup resets its timer to
  // zero.
  EXPECT_EQ(Bar(kMagnet, 2), bar);
  EXPECT_EQ(Bars().size(), 1u);
  EXPECT_EQ(bar->runTimeCool(), 0);
  EXPECT_TRUE(bar->totalTime() == 100 || bar->totalTime() == 150 || bar->totalTime() == 200) << bar->totalTime();
  Steps(1);
  EXPECT_EQ(bar->gameObject()->GetComponent<vg::Animator>()->currentState(), "Open");

  // Time up: it closes (hidden by its animation) and would end the magnet 0.3 s later; a pickup
  // in that window keeps the bar and the magnet.
  bar->RemovePanel(true);
  // 14 steps is one short of the closing time, the last moment at which a pickup can still rescue
  // the bar.
  Steps(14);
  ASSERT_TRUE(bar->closing());
  EXPECT_FALSE(bar->gameObject()->activeSelf()) << "the closing animation has hidden it";
  EXPECT_EQ(Bar(kMagnet, 2), bar);
  EXPECT_FALSE(bar->closing());
  // 40 steps go well past the point where the old closing would have ended the magnet, so no
  // leftover end may fire. The timer reading 40 shows the new run started from zero, and the
  // shortest total of 100 keeps it from running out.
  Steps(40);
  EXPECT_TRUE(ended.empty());
  EXPECT_TRUE(bar->gameObject()->activeSelf());
  EXPECT_EQ(bar->runTimeCool(), 40);
  EXPECT_EQ(Bars().size(), 1u);
}

TEST_F(UiHelpersTest, OtherTimersWaitWhileFlyingButTheFlightsOwnRunOn) {
  struct Case {
    const char* what;
    TypeItems kind;
    StatusGame status;
    bool rocket, jumper, cable;
    bool advances;
  };
  // In each row that stops the timer, the hero is flying or in a scene change. The jetpack and
  // hoverbike keep counting because their bars measure the flight itself.
  const Case cases[] = {
      {"magnet while running", kMagnet, StatusGame::play, false, false, false, true},
      {"magnet under a jetpack", kMagnet, StatusGame::play, true, false, false, false},
      {"board on a trampoline", kHoverboard, StatusGame::play, false, true, false, false},
      {"2x on a hoverbike", kXPoint, StatusGame::play, false, false, true, false},
      {"sneakers in a balloon", kSneaker, StatusGame::flyScene, false, false, false, false},
      {"magnet onto the bonus road", kMagnet, StatusGame::bonusEffect, false, false, false, false},
      {"jetpack flying", kJetpack, StatusGame::play, true, false, false, true},
      {"hoverbike flying", kHoverbike, StatusGame::play, false, false, true, true},
      {"jetpack in a balloon scene", kJetpack, StatusGame::flyScene, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Modules::statusGame = c.status;
    Modules::useRocket = c.rocket;
    Modules::useJumper = c.jumper;
    Modules::useCable = c.cable;
    PanelShowUseItem* bar = Bar(c.kind, 1);
    Steps(20);
    EXPECT_EQ(bar->runTimeCool(), c.advances ? 20 : 0);
    const float fill = FindChildByName(bar->gameObject(), "RunTime")->GetComponent<ui::Image>()->fillAmount;
    // All bars here use the default 250 steps, so 20 counted steps leave 0.92 of the fill, and a
    // waiting bar stays full.
    EXPECT_NEAR(fill, c.advances ? 1 - 20.0f / 250 : 1, 1e-6);
    // False closes the bar without telling the hero, which the final check on ended confirms.
    // Closing runs on even in the rows where the timer waits, and 18 steps are enough for it, so
    // each row starts with no bars.
    bar->RemovePanel(false);
    Steps(18);
    EXPECT_TRUE(Bars().empty());
  }
  EXPECT_TRUE(ended.empty()) << "ended without handling";
}

TEST_F(UiHelpersTest, GameOverRemovesEveryBarAtOnceWithoutEndingItsPowerUp) {
  durations[kHoverboard] = {1, 1};
  Bar(kMagnet, 2);
  PanelShowUseItem* board = Bar(kHoverboard, 0);
  // 50 steps use up the board's time and two more put it inside the 15-step closing, just where a
  // pending end could still fire.
  Steps(52);  // the board's bar is in its closing window
  ASSERT_TRUE(board->closing());
  Modules::statusGame = StatusGame::over;
  Steps(1);
  EXPECT_TRUE(Bars().empty());
  EXPECT_EQ(PanelShowUseItem::Find(kHoverboard), nullptr);
  // Steps past the moment the board's closing would have finished, to show that its end was
  // dropped and not just delayed.
  Steps(30);
  EXPECT_TRUE(ended.empty());
}

TEST_F(UiHelpersTest, EndHandlingOnlyForTheKindsThatEndWithTheirBar) {
  for (TypeItems k : {kSneaker, kMagnet, kXPoint, kHoverboard, kJetpack, kHoverbike}) Bar(k, 0);
  // True asks for the end to be handled, so any kind absent from the list below was left out by
  // its kind and not by this call.
  for (PanelShowUseItem* bar : Bars()) bar->RemovePanel(true);
  Steps(18);
  EXPECT_TRUE(Bars().empty());
  // The order in which the bars finish is not part of the rule, so both sides are compared in enum
  // order.
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<TypeItems>{kSneaker, kMagnet, kXPoint, kHoverboard}));
}

TEST_F(UiHelpersTest, ABarWithoutDurationClosesAtOnce) {
  durations[kMagnet] = {0, 0};
  PanelShowUseItem* bar = Bar(kMagnet, 2);
  Steps(1);
  EXPECT_TRUE(bar->closing());
  // A zero total has to close on the first step instead of running with nothing to count.
  EXPECT_EQ(bar->totalTime(), 0);
}

TEST_F(UiHelpersTest, PrototypesInTheRecordAreWhatBarsAndPopupsAreCopiedFrom) {
  // The radial fill marks this set of templates, so finding it on the bar shows that the bar came
  // from them.
  RegisterRunPanelTemplates({.fill = ui::Image::Fill::Radial360});
  CreateRunPanelPrototypes(canvas->gameObject());
  ASSERT_NE(Modules::panelShowEatItemsRight, nullptr);
  // The prototype stays hidden, and copying has to switch the copy on, as the check on the bar
  // below shows.
  EXPECT_FALSE(Modules::panelShowEatItemsRight->activeSelf());
  PanelShowUseItem* bar = Bar(kMagnet, 2);
  // The first bar gets slot 0 in the left column, so it is copied from the left prototype.
  EXPECT_EQ(bar->gameObject()->name, kTemplateBarLeft);
  EXPECT_TRUE(bar->gameObject()->activeSelf());
  EXPECT_EQ(FindChildByName(bar->gameObject(), "RunTime")->GetComponent<ui::Image>()->fill, ui::Image::Fill::Radial360);

  Object* popup = ShowPanelEffectAddPoint(5, {30, 40, 0}, Modules::containMesItems, 0.3f);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->parent(), Modules::containMesItems);
  EXPECT_EQ(popup->transform.localPosition, (vg::Vec3{30, 40, 0}));
  EXPECT_EQ(FindChildByName(popup, "TextXPoint")->GetComponent<ui::Text>()->text(), "+5");
  // 0.3 s is 15 steps: the pop-up is still there after 14 and gone after 16.
  Steps(14);
  EXPECT_TRUE(popup->activeSelf());
  Steps(2);
  EXPECT_FALSE(popup->activeSelf()) << "gone after 0.3 s";
  // The next pop-up there is the same one shown again, and so is the next bar of a column.
  EXPECT_EQ(ShowPanelEffectAddPoint(2, {0, 10, 0}, Modules::containMesItems, 0.3f), popup);
  EXPECT_TRUE(popup->activeSelf());
  EXPECT_EQ(FindChildByName(popup, "TextXPoint")->GetComponent<ui::Text>()->text(), "+2");
  bar->RemovePanel(false);
  Steps(18);
  EXPECT_TRUE(Bars().empty());
  // The bar object is reused for another kind, so everything the magnet left on it must be set
  // again: the kind, closing flag, timer, icon and opening animation. A new field on the bar needs
  // the same treatment or it carries over from the previous use.
  PanelShowUseItem* again = Bar(kSneaker, 3);
  EXPECT_EQ(again, bar);
  EXPECT_EQ(again->codeItemNow, kSneaker);
  EXPECT_FALSE(again->closing());
  EXPECT_EQ(again->runTimeCool(), 0);
  EXPECT_EQ(FindChildByName(again->gameObject(), "Icon")->GetComponent<ui::Image>()->texture, 3u);
  Steps(1);
  EXPECT_EQ(again->gameObject()->GetComponent<vg::Animator>()->currentState(), "Open");
  // Templates are registered globally, so the default look is put back for the tests that follow.
  RegisterRunPanelTemplates();
}

// ---- Counting score -------------------------------------------------------------------------

TEST_F(UiHelpersTest, ScoreCountsUpWithAPulseAndStopsTwelveStepsAfterTheStart) {
  ui::Text* text = ui::CreateText(canvas->gameObject(), "Best", ui::Layout::At({0, 0}, {200, 40}), "0");
  text->color = Color::White();
  text->style.size = 20;
  auto* effect = text->gameObject()->AddComponent<EffectUpScore>();
  effect->colorEffect = {1, 1, 0, 1};
  effect->StartEffect(1000);
  std::vector<std::string> shown;
  std::vector<float> sizes;
  // Checks running() before each step, so the effect has to last for all twelve, even though the
  // number is final after ten.
  for (int step = 1; step <= 12; ++step) {
    ASSERT_TRUE(effect->running()) << "step " << step;
    Steps(1);
    shown.push_back(text->text());
    sizes.push_back(text->style.size);
    // At step 5, half of the ten counting steps, the white text has turned fully yellow: blue has
    // gone from 1 to 0 while red stays 1.
    if (step == 5) {
      EXPECT_NEAR(text->color.b, 0, 1e-6) << "full effect colour at the half";
      EXPECT_EQ(text->color.r, 1);
    }
  }
  // The value rises by a tenth of the target in each step and is held at 1000 for the last two.
  EXPECT_EQ(shown, (std::vector<std::string>{"100", "200", "300", "400", "500", "600", "700", "800", "900", "1000",
                                             "1000", "1000"}));
  // The size grows by 1 a step from 20 to 25, stays there for one step, and is back at 20 in step
  // 11, so the text ends at the size it began with.
  EXPECT_EQ(sizes, (std::vector<float>{21, 22, 23, 24, 25, 25, 24, 23, 22, 21, 20, 20}));
  EXPECT_FALSE(effect->running());
  EXPECT_EQ(text->color, Color::White());
  Steps(5);
  EXPECT_EQ(text->text(), "1000");

  // Uneven steps round halves to even and still land exactly.
  effect->StartEffect(15);
  Steps(3);
  EXPECT_EQ(text->text(), "4") << "4.5 shows 4";
  Steps(9);
  EXPECT_EQ(text->text(), "15");
  EXPECT_FALSE(effect->running());
}

// ---- Rules and helpers ----------------------------------------------------------------------

TEST(Sensitivity, OffsetIsTheNearestIntToTwiceTheDistanceFromFiftyOverTen) {
  // The sign is reversed, so a higher setting lowers the threshold: 57 gives -1.4, rounded to -1,
  // and 58 gives -1.6, rounded to -2. Beyond 0 and 100 the offset stays at 10 and -10.
  const std::pair<int, int> cases[] = {{55, -1}, {45, 1},   {60, -2},  {100, -10}, {0, 10},
                                       {50, 0},  {57, -1},  {58, -2},  {150, -10}, {-20, 10}};
  for (auto [value, offset] : cases) EXPECT_EQ(SensitivityOffset(value), offset) << value;

  // The setting reaches every recogniser of the scene.
  Modules::ResetToInitialValues();
  vg::World world;
  auto* swipe = world.CreateObject("Touches")->AddComponent<SwipeRecognizer>();
  swipe->originSwipeDistX = 50;
  swipe->originSwipeDistY = 44;
  // A setting of 60 gives an offset of -2, so the thresholds become 50 - 2 = 48 and 44 - 2 = 42.
  Modules::valueSensitivity = 60;
  UpdateValueSensitivity();
  EXPECT_EQ(swipe->minSwipeDistX, 48);
  EXPECT_EQ(swipe->minSwipeDistY, 42);
  Modules::valueSensitivity = 0;
  UpdateValueSensitivity();
  // At 0 the offset is +10 on the base of 50. Adding it to the last threshold would give 58, and
  // repeated changes would drift.
  EXPECT_EQ(swipe->minSwipeDistX, 60) << "from the base values, not the last thresholds";
  Modules::ResetToInitialValues();
}

TEST(FrameSteps, WholeSecondsRoundUpToPhysicsSteps) {
  struct Case {
    int seconds;
    float step;
    int steps;
  };
  // One second at 0.03 is 33.3 steps and becomes 34. The float 0.02 is slightly under 0.02, so 3 s
  // come to a hair over 150 steps, and rounding up must not make that 151. A step of 0 gives 0
  // instead of a division by zero.
  const Case cases[] = {{3, 0.02f, 150}, {1, 0.02f, 50}, {10, 0.02f, 500}, {7, 0.02f, 350}, {1, 0.03f, 34},
                        {7, 0.015f, 467}, {0, 0.02f, 0},  {2, 0.0f, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(SecondsToTimePerFrame(c.seconds, c.step), c.steps) << c.seconds << " / " << c.step;
  vg::World world;
  // The one-argument form takes its step from the current world, so this world has to be made
  // current: 3 s at 0.01 are 300 steps.
  world.MakeCurrent();
  world.time.fixedDeltaTime = 0.01f;
  EXPECT_EQ(SecondsToTimePerFrame(3), 300) << "the running world's step";
}

TEST(FindChild, DepthFirstInChildOrderOwnNameBeforeDescendants) {
  vg::World world;
  Object* root = world.CreateObject("X");
  Object* a = world.CreateObject("A", root);
  Object* a1 = world.CreateObject("A1", a);
  // This X lies three levels down but under the first child, while the other X is a direct child
  // that comes later. A breadth-first search would return the other one.
  Object* deep = world.CreateObject("X", a1);
  Object* shallow = world.CreateObject("X", root);
  Object* b = world.CreateObject("B", root);
  Object* bParentX = world.CreateObject("Y", b);
  world.CreateObject("Y", bParentX);
  EXPECT_EQ(FindChildByName(root, "X"), deep) << "the first child's subtree is searched before the next child";
  EXPECT_EQ(FindChildByName(a1, "X"), deep);
  EXPECT_EQ(FindChildByName(b, "Y"), bParentX) << "a child before its own descendants";
  EXPECT_EQ(FindChildByName(deep, "X"), nullptr) << "never the object itself";
  EXPECT_EQ(FindChildByName(root, "Z"), nullptr);
  EXPECT_EQ(FindChildByName(nullptr, "X"), nullptr);
  world.Destroy(deep);
  // No step runs after Destroy, so the search must already pass over an object that is marked for
  // removal in the same frame.
  EXPECT_EQ(FindChildByName(root, "X"), shallow) << "destroyed objects no longer count";
}

TEST(Layers, SetLayerOnTheObjectOrItsWholeTree) {
  vg::World world;
  Object* root = world.CreateObject("Card");
  Object* child = world.CreateObject("Model", root);
  Object* grandchild = world.CreateObject("Mesh", child);
  // With false only the object itself changes and the child keeps its layer; true carries the
  // layer down to the grandchild.
  EXPECT_TRUE(SetLayer(root, "ZPL-Night", false));
  EXPECT_EQ(root->layer, vg::Layers::kNight);
  EXPECT_EQ(child->layer, vg::Layers::kDefault);
  EXPECT_TRUE(SetLayer(root, "ZPL-Night", true));
  EXPECT_EQ(grandchild->layer, vg::Layers::kNight);
  EXPECT_FALSE(SetLayer(root, "NoSuchLayer", true));
  EXPECT_EQ(root->layer, vg::Layers::kNight) << "an unknown name changes nothing";
  EXPECT_TRUE(SetLayer(child, "Default", true));
  // A change that starts at the child goes down the tree only, so the root keeps its night layer.
  EXPECT_EQ(root->layer, vg::Layers::kNight);
  EXPECT_EQ(grandchild->layer, vg::Layers::kDefault);
}

// Records the start and stop calls, so the test can tell whether the card is turning its model.
struct Spinner : vg::Component, Rotator {
  bool turning = false;
  void StartRotate() override { turning = true; }
  void StopRotate() override { turning = false; }
};

// A page with selectable cards.
struct CardPage : vg::Component, CardHandler {
  std::vector<std::string> calls;
  bool OnCardAction(std::string_view name, const std::string& code) override {
    // Returning false tells the card that this page has no operation of that name.
    if (name != "ChooseHero") return false;
    calls.push_back(code);
    return true;
  }
};

TEST_F(UiHelpersTest, CardCallsThePageByNameAndShowsItsSelection) {
  // The page is on the canvas, the card's parent, so the click has to reach it there and not on
  // the card itself.
  auto* page = canvas->gameObject()->AddComponent<CardPage>();
  ui::Image* card = ui::CreateImage(canvas->gameObject(), "Card", ui::Layout::At({0, 0}, {120, 160}));
  Object* model = world.CreateObject("Thumb", card->gameObject());
  Object* part = world.CreateObject("Part", model);
  Spinner* spinner = world.CreateObject("Spin", card->gameObject())->AddComponent<Spinner>();
  auto* click = card->gameObject()->AddComponent<ChangeImageClick>();
  click->codeObject = "003";
  click->spriteFrontButton = 11;
  click->colorFontButton = {1, 0.8f, 0.2f, 1};
  click->spriteOriginButton = 12;
  click->colorOriginButton = Color::White();

  click->ButtonClick("ChooseHero");
  EXPECT_EQ(page->calls, std::vector<std::string>{"003"});
  EXPECT_TRUE(click->selected());
  EXPECT_EQ(card->texture, 11u);
  EXPECT_EQ(card->color, click->colorFontButton);
  // Selection affects the whole model tree: the part sits below the thumb and is on the default
  // layer while the card is selected, and on the night layer afterwards.
  EXPECT_EQ(part->layer, vg::Layers::kDefault);
  EXPECT_TRUE(spinner->turning);

  click->CloseImageFront();
  EXPECT_EQ(card->texture, 12u);
  EXPECT_EQ(model->layer, vg::Layers::kNight);
  EXPECT_EQ(part->layer, vg::Layers::kNight);
  EXPECT_FALSE(spinner->turning);

  click->ButtonClick("ChooseWizard");
  EXPECT_EQ(page->calls.size(), 1u) << "the page has no such operation";
  // The name is unknown to the page, yet the card takes its selected look, so selection does not
  // depend on the page's answer.
  EXPECT_TRUE(click->selected()) << "the card is still selected";
}

TEST_F(UiHelpersTest, ButtonStatusSwitchesInputAndExactLooks) {
  ui::Button* button = ui::CreateButton(canvas->gameObject(), "Pause", ui::Layout::At({0, 0}, {100, 60}), "II");
  auto* status = button->gameObject()->AddComponent<ButtonStatus>();
  status->myBackground = button->gameObject()->GetComponent<ui::Image>();
  status->myText = FindChildByName(button->gameObject(), "Label")->GetComponent<ui::Text>();
  status->disableColorBackground = {0.3f, 0.3f, 0.3f, 1};
  status->disableColorText = {0.5f, 0.5f, 0.5f, 1};
  status->Disable();
  EXPECT_FALSE(button->interactable);
  EXPECT_EQ(status->myBackground->color, status->disableColorBackground);
  EXPECT_EQ(status->myText->color, status->disableColorText);
  // Applies the button's own tint for a disabled state at once. The final colour must still equal
  // the chosen one, so the tint must not multiply it a second time.
  button->RefreshTint(true);
  EXPECT_EQ(status->myBackground->FinalColor(1), status->disableColorBackground) << "no second darkening";
  status->Enable();
  EXPECT_TRUE(button->interactable);
  EXPECT_EQ(status->myBackground->color, status->enableColorBackground);
  EXPECT_EQ(status->myText->color, status->enableColorText);
}

TEST_F(UiHelpersTest, LabelBackgroundGrowsWithItsCharacters) {
  Object* bg = ui::CreateImage(canvas->gameObject(), "Back", ui::Layout::At({0, 0}, {150, 40}))->gameObject();
  ui::Text* text = ui::CreateText(bg, "Text", ui::Layout::At({0, 0}, {130, 40}), "");
  {
    vg::World::BuildScope scope(world);
    // The background is assigned inside the build scope, so it is in place before the first step
    // uses it.
    text->gameObject()->AddComponent<AutoScaleUILabel>()->background = ui::RectOf(bg);
  }
  text->SetText("abcd");
  Steps(1);
  // The width is 100 plus 7 for each character, so four characters give 128. The text stays 20
  // narrower, at 108, the same margin as between the starting widths of 150 and 130.
  EXPECT_FLOAT_EQ(ui::RectOf(bg)->size().x, 128);
  EXPECT_FLOAT_EQ(ui::RectOf(text->gameObject())->size().x, 108);
  text->SetText("Привет, 世界");  // 10 characters, 21 bytes
  Steps(1);
  // Ten characters give 100 + 70. Counting the bytes of this UTF-8 text instead would make the
  // label too wide.
  EXPECT_FLOAT_EQ(ui::RectOf(bg)->size().x, 170);
  EXPECT_FLOAT_EQ(ui::RectOf(text->gameObject())->size().x, 150);
}

TEST_F(UiHelpersTest, PoolHolderFollowsTheMainPage) {
  Object* pool = world.CreateObject("PoolTerrains");
  pool->SetActive(false);
  Modules::poolTerrains = pool;
  Object* main = world.CreateObject("Main");
  main->AddComponent<CheckActiveMain>();
  // Adding the component to an active page is enough to switch the pool on; after that the pool
  // follows each change of the page.
  EXPECT_TRUE(pool->activeSelf());
  main->SetActive(false);
  EXPECT_FALSE(pool->activeSelf());
  main->SetActive(true);
  EXPECT_TRUE(pool->activeSelf());
  // The page can outlive the pool holder, so hiding it has to cope with a null pointer.
  Modules::poolTerrains = nullptr;
  main->SetActive(false);  // no holder: nothing to do
}

TEST(WinLose, OneIsAWinAnythingElseALoss) {
  vg::World world;
  auto* c = world.CreateObject("Backdrop")->AddComponent<ColorBGWinLose>();
  c->matBackground = vg::Material::Create();
  c->matGlow = vg::Material::Create();
  // 2 and -1 are true as conditions but still count as losses, so the test is for equality with 1
  // and not for a nonzero status.
  for (int status : {1, 0, 2, -1}) {
    c->SetColor(status);
    EXPECT_EQ(c->matBackground->color, status == 1 ? c->winBackground : c->loseBackground) << status;
    EXPECT_EQ(c->matGlow->color, status == 1 ? c->winGlow : c->loseGlow) << status;
  }
}

TEST_F(UiHelpersTest, DialogOpeningPlaysTheMessageSound) {
  vg::AudioClip clip;
  // The clip is local to this test; TearDown resets the globals, so the pointer does not outlast
  // it for long.
  Modules::audioShowMessage = &clip;
  auto* speaker = world.CreateObject("Speaker")->AddComponent<vg::AudioSource>();
  Modules::audioSource = {speaker};
  Object* dialog = ui::CreateImage(canvas->gameObject(), "Dialog", ui::Layout::At({0, 0}, {300, 200}))->gameObject();
  ui::AddDialogAnimator(dialog);
  auto* box = dialog->AddComponent<DeactiveMessageBox>();
  ui::OpenDialog(dialog);
  Steps(2);
  EXPECT_EQ(speaker->clip.get(), &clip);
  // Emptied so that a sound from the second opening would be noticed.
  speaker->clip = nullptr;
  box->DeactiveBox();
  EXPECT_FALSE(dialog->activeSelf());
  world.Destroy(box);
  // A step between the removal and the next opening lets the destruction finish.
  Steps(1);
  ui::OpenDialog(dialog);
  Steps(2);
  EXPECT_EQ(speaker->clip, nullptr) << "a removed component hears nothing";
  Modules::audioSource.clear();
}

TEST_F(UiHelpersTest, ResumeCountRunsOnRealTimeAndRestartsTheClockAtZero) {
  RegisterCountNumberTemplate();
  Object* dialog = ui::CreateRect(canvas->gameObject(), "CountDialog", ui::Layout::Fill());
  // With scaled time stopped the count would not move if it used the game clock, so reaching zero
  // shows that it runs on unscaled time.
  world.time.timeScale = 0;
  UpdateCountTime* count = nullptr;
  {
    vg::World::BuildScope scope(world);
    Object* proto = world.Instantiate(kTemplateCountNumber);
    proto->SetActive(false);
    Object* number = CopyOfTemplate(proto, dialog);
    count = number->GetComponent<UpdateCountTime>();
    // The start value and the dialog are set inside the build scope, before the count begins to
    // run.
    count->timeBegin = 3;
    count->parentMe = dialog;
  }
  auto* text = count->gameObject()->GetComponent<ui::Text>();
  std::vector<std::string> seen;
  // Four seconds is the limit for a three-second count, so a count that does not finish fails the
  // checks below instead of looping on.
  for (int frame = 0; frame < 60 * 4 && dialog->activeSelf(); ++frame) {
    world.Step(1.0f / 60);
    // Records the text only when it changes and while the dialog is open, which leaves one entry
    // for each number shown.
    if (dialog->activeSelf() && (seen.empty() || seen.back() != text->text())) seen.push_back(text->text());
    // Frame 150 is 2.5 s in, during the last number. The clock may restart only when the count is
    // over.
    if (frame == 60 * 2 + 30) {
      EXPECT_EQ(world.time.timeScale, 0) << "the clock stays stopped during the count";
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_FALSE(dialog->activeSelf());
  EXPECT_EQ(world.time.timeScale, 1);
  // The inactive prototype is outside the dialog, so searching under the dialog looks only for the
  // copy.
  EXPECT_EQ(FindChildByName(dialog, kTemplateCountNumber), nullptr) << "the number is removed";
  // The allowance of 0.05 s is three frames at 60 a second.
  EXPECT_NEAR(world.time.unscaledTime, 3.0, 0.05);
}

TEST_F(UiHelpersTest, DebugOverlayAddsTheFrameRateAndKeepsThirtyLines) {
  ui::Text* text = ui::CreateText(canvas->gameObject(), "Debug", ui::Layout::Fill(), "start");
  Object* holder = world.CreateObject("Debug");
  {
    vg::World::BuildScope scope(world);
    holder->AddComponent<DebugController>()->textDebug = text;
  }
  EXPECT_EQ(Modules::textDebug, text->gameObject());
  Steps(49);
  EXPECT_EQ(text->text(), "start");
  Steps(2);  // a second of 0.02 s steps is a hair short of 1 s in float steps
  EXPECT_EQ(text->text(), "start\nFPS:50.0");

  std::string many = "start";
  // Gives 41 lines with the first one, already more than the limit, to show that the trim waits
  // for its own moment.
  for (int i = 1; i <= 40; ++i) many += "\nline " + std::to_string(i);
  text->SetText(many);
  Steps(100);  // the trim at 3 s, after the frame-rate lines of 2 s and 3 s
  const std::string& t = text->text();
  // Thirty kept lines have 29 line breaks between them.
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), DebugController::kKeptLines - 1);
  EXPECT_EQ(t.rfind("line 13\n", 0), 0u) << t.substr(0, 20);
  EXPECT_NE(t.find("FPS:50.0", t.size() - 10), std::string::npos);
}

}  // namespace
}  // namespace velgrim
