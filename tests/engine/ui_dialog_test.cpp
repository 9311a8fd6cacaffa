// Dialog animations: "TriOpen" shows, "TriClose" ends hidden, on real time.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/ui.h"

using namespace vg;
using namespace vg::ui;

namespace {

// Takes one dialog through opening, closing, a close while hidden and a plain show, first with
// game time running and then with timeScale 0, where the same frame counts must give the same
// results. Triggers are set on the animator and their effect is read after stepping the world by
// hand. Each pass builds its own World, so nothing carries over between the two time scales.
TEST(UiDialog, OpensWithAPopAndClosesHiddenEvenWhilePaused) {
  for (float timeScale : {1.0f, 0.0f}) {
    SCOPED_TRACE(timeScale);
    Canvas::SetScreenSize({480, 800});
    World world;
    world.time.timeScale = timeScale;
    Canvas* canvas = CreateCanvas(world, "Canvas");
    ui::Image* panel = CreateImage(canvas->gameObject(), "Dialog", Layout::At({0, 0}, {300, 200}));
    Object* dialog = panel->gameObject();
    Animator* anim = AddDialogAnimator(dialog);
    auto* group = dialog->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    int closedEvents = 0;
    anim->AddEventListener("DialogClosed", [&] { ++closedEvents; });
    dialog->SetActive(false);
    world.Step(1.0f / 60);

    // What game code does: show it, then fire the trigger.
    dialog->SetActive(true);
    anim->SetTrigger("TriOpen");
    world.Step(1.0f / 60);
    EXPECT_LT(dialog->transform.localScale.x, 0.85f) << "starts small";
    EXPECT_LT(group->alpha, 0.3f) << "and faint";
    float biggest = 0;
    // The overshoot shows only in between, so the largest scale is kept across 20 frames. With the
    // opening frame that makes 21 / 60 = 0.35 s, after which scale and alpha must have settled at
    // exactly 1.
    for (int i = 0; i < 20; ++i) {
      world.Step(1.0f / 60);
      biggest = std::max(biggest, dialog->transform.localScale.x);
    }
    EXPECT_GT(biggest, 1.02f) << "overshoots";
    EXPECT_TRUE(dialog->activeSelf());
    EXPECT_FLOAT_EQ(dialog->transform.localScale.x, 1);
    EXPECT_FLOAT_EQ(group->alpha, 1);

    anim->SetTrigger("TriClose");
    // Ten frames are about 0.17 s, too early for the dialog to be hidden; the next ten bring it to
    // 0.33 s, when it must be.
    for (int i = 0; i < 10; ++i) world.Step(1.0f / 60);
    EXPECT_TRUE(dialog->activeSelf()) << "still closing";
    for (int i = 0; i < 10; ++i) world.Step(1.0f / 60);
    EXPECT_FALSE(dialog->activeSelf());
    EXPECT_EQ(closedEvents, 1);

    // A close fired at the hidden dialog must not spoil the next opening.
    anim->SetTrigger("TriClose");
    world.Step(1.0f / 60);
    dialog->SetActive(true);
    anim->SetTrigger("TriOpen");
    for (int i = 0; i < 40; ++i) world.Step(1.0f / 60);
    EXPECT_TRUE(dialog->activeSelf());
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_EQ(anim->currentState(), "Open");

    // Showing it without a trigger shows it whole.
    CloseDialog(dialog);
    for (int i = 0; i < 20; ++i) world.Step(1.0f / 60);
    ASSERT_FALSE(dialog->activeSelf());
    dialog->SetActive(true);
    world.Step(1.0f / 60);
    EXPECT_FLOAT_EQ(group->alpha, 1);
    EXPECT_FLOAT_EQ(dialog->transform.localScale.x, 1);
  }
}

}  // namespace
