// The scene's stack of pages and dialogs: open pushes, close pops, a screen closed below the
// top leaves its place, the back key goes to the top, pages cover the main page, and either
// the stack or a screen may go first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/input_bridge.h"
#include "engine/ui/ui.h"
#include "game/core/game_events.h"
#include "game/ui/screens/screen_stack.h"

namespace velgrim {
namespace {

// A screen that counts the calls it gets, so a test can tell which screen the stack reached and
// how often.
class Probe : public Screen {
 public:
  explicit Probe(Kind kind) : Screen(kind) {}
  int opened = 0;
  int backs = 0;
  bool keepOnBack = false;
  void OnOpen() override { ++opened; }
  // Counts the press before choosing. With keepOnBack set it returns true without calling
  // Screen::OnBack, so the press is used up and the screen stays open; otherwise the base class
  // handles it.
  bool OnBack() override {
    ++backs;
    if (keepOnBack) return true;
    return Screen::OnBack();
  }
};

// Keeps screen events in order of arrival as "open X" or "close X", so the order can be checked as
// well as the names.
struct ScreensHeard : vg::Component {
  std::vector<std::string> heard;
  void Awake() override {
    Listen<events::ScreenOpened>([this](const events::ScreenOpened& e) { heard.push_back("open " + std::string(e.name)); });
    Listen<events::ScreenClosed>([this](const events::ScreenClosed& e) { heard.push_back("close " + std::string(e.name)); });
  }
};

class ScreenStackTest : public ::testing::Test {
 protected:
  // Order matters: the bridge takes a reference to the input, and Add registers each probe through
  // the stack, so both must exist first.
  void SetUp() override {
    input = world.AddSubsystem<vg::Input>(480, 800);
    world.AddSubsystem<vg::ui::InputBridge>(world, *input);
    base = world.CreateObject("MainGame");
    stack = world.CreateObject("Screens")->AddComponent<ScreenStack>();
    stack->base = base;
    ears = world.CreateObject("Ears")->AddComponent<ScreensHeard>();
    vg::Object* canvas = vg::ui::CreateCanvas(world, "Dialogs")->gameObject();
    pause = Add(canvas, "Pause", Screen::Kind::dialog);
    rate = Add(canvas, "Rate", Screen::Kind::dialog);
    // With no parent, the page becomes an object of its own, so switching off the dialogs' canvas
    // does not touch it.
    results = Add(nullptr, "Leaderboards", Screen::Kind::page);
  }
  Probe* Add(vg::Object* parent, const char* name, Screen::Kind kind) {
    vg::Object* root = parent ? vg::ui::CreateRect(parent, name, vg::ui::Layout::Fill()) : world.CreateObject(name);
    // Only dialogs get an animator, which is why a closed dialog needs time to pass before it is
    // hidden.
    if (kind == Screen::Kind::dialog) vg::ui::AddDialogAnimator(root);
    auto* p = root->AddComponent<Probe>(kind);
    stack->Add(name, p);
    return p;
  }
  // Names run from the bottom of the stack to the top, so the last one is the screen the back key
  // reaches.
  std::vector<std::string> Open() const {
    std::vector<std::string> names;
    for (const Screen* s : stack->OpenScreens()) names.push_back(s->screenName());
    return names;
  }
  // One press: the key is injected, then a single frame is stepped so that it gets handled.
  void Back() {
    input->InjectKey(vg::InputKey::Back);
    world.Step(1.0f / 60);
  }

  // Owns the objects that the pointers below refer to. Each test gets a fresh fixture, so no
  // screen stays open from one test to the next.
  vg::World world;
  vg::Input* input = nullptr;
  vg::Object* base = nullptr;
  ScreenStack* stack = nullptr;
  ScreensHeard* ears = nullptr;
  Probe* pause = nullptr;
  Probe* rate = nullptr;
  Probe* results = nullptr;
};

TEST_F(ScreenStackTest, OpenPushesClosePopsAndTheBackKeyGoesToTheTop) {
  world.Step(0);
  EXPECT_TRUE(stack->Empty());
  EXPECT_FALSE(pause->gameObject()->activeSelf()) << "taken in hidden";
  EXPECT_FALSE(stack->Open("Settings")) << "no such screen in this scene";

  ASSERT_TRUE(stack->Open("Leaderboards"));
  EXPECT_FALSE(base->activeSelf()) << "a page covers the main page";
  ASSERT_TRUE(stack->Open("Pause"));
  ASSERT_TRUE(stack->Open("Rate"));
  EXPECT_EQ(Open(), (std::vector<std::string>{"Leaderboards", "Pause", "Rate"}));
  // Two dialogs lie above it, yet TopPage skips them and gives the page.
  EXPECT_EQ(stack->TopPage(), results);
  EXPECT_EQ(rate->opened, 1);

  // Closed below the top: it leaves its place, the top stays.
  pause->Close();
  EXPECT_EQ(Open(), (std::vector<std::string>{"Leaderboards", "Rate"}));
  // Opened again: on top again.
  stack->Open(pause);
  EXPECT_EQ(Open(), (std::vector<std::string>{"Leaderboards", "Rate", "Pause"}));

  pause->keepOnBack = true;
  Back();
  EXPECT_EQ(pause->backs, 1);
  EXPECT_EQ(rate->backs, 0);
  EXPECT_EQ(stack->Top(), pause) << "it kept itself open";
  pause->keepOnBack = false;
  // The first press closes Pause and the second Rate, leaving the page alone.
  Back();
  Back();
  EXPECT_EQ(Open(), (std::vector<std::string>{"Leaderboards"}));
  // Rate has already left the stack; its object stays active until the animation has run.
  world.Step(0.5f);
  EXPECT_FALSE(rate->gameObject()->activeSelf()) << "hidden as its closing animation ends";

  stack->CloseAll();
  EXPECT_TRUE(stack->Empty());
  EXPECT_FALSE(results->gameObject()->activeSelf());
  // The failed open of "Settings" left no event, or it would be first here.
  EXPECT_EQ(ears->heard.front(), "open Leaderboards");
  EXPECT_EQ(ears->heard.back(), "close Leaderboards");
}

TEST_F(ScreenStackTest, AScreenHiddenByOtherMeansIsNoLongerOpen) {
  stack->Open("Pause");
  stack->Open("Rate");
  // Neither dialog is closed itself; losing the shared parent is enough to take both off the
  // stack.
  rate->gameObject()->parent()->SetActive(false);  // the dialogs' canvas goes
  EXPECT_TRUE(stack->Empty());
  EXPECT_FALSE(rate->isOpen());
}

TEST_F(ScreenStackTest, EitherTheStackOrAScreenMayGoFirst) {
  stack->Open("Pause");
  world.DestroyImmediate(pause->gameObject());
  EXPECT_TRUE(stack->Empty());
  EXPECT_EQ(stack->Find("Pause"), nullptr);
  stack->Open("Rate");
  // Rate is still open here, so it must cope with its stack going first.
  world.DestroyImmediate(stack->gameObject());
  EXPECT_EQ(ScreenStack::Current(), nullptr);
  EXPECT_FALSE(rate->isOpen());
  rate->Close();  // nothing left to leave
  rate->Hide();
  EXPECT_FALSE(rate->gameObject()->activeSelf());
}

}  // namespace
}  // namespace velgrim
