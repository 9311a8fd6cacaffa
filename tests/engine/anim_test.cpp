// Clips (curves, properties by path, events) and the state-machine animator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/ui/graphic.h"

using namespace vg;

namespace {

TEST(AnimCurve, InterpolatesLinearSmoothAndStepAndHoldsAtTheEnds) {
  struct Case {
    Interp interp;
    float t, want;
  };
  // Between keys 0 and 10, the smooth value at 0.25 is 10 * (3 * 0.25^2 - 2 * 0.25^3) = 1.5625.
  // Step keeps the left key's value until the next key is reached.
  const Case cases[] = {
      {Interp::Linear, 0.25f, 2.5f}, {Interp::Linear, 0.5f, 5},
      {Interp::Smooth, 0.25f, 1.5625f}, {Interp::Smooth, 0.5f, 5},  // eases out of the key, same middle
      {Interp::Step, 0.99f, 0},
      {Interp::Linear, -1, 0}, {Interp::Linear, 3, 10},            // held before the first, after the last
  };
  for (const Case& c : cases) {
    AnimCurve curve;
    curve.keys = {{0, 0, c.interp}, {1, 10, c.interp}};
    EXPECT_NEAR(curve.Evaluate(c.t), c.want, 1e-4f) << static_cast<int>(c.interp) << " at " << c.t;
  }
  // A smooth chain never passes its keys.
  AnimCurve chain;
  // The middle key is the peak, so a tangent carried through it at a slope would overshoot 1.06;
  // the bounds below are the lowest and the highest key.
  chain.keys = {{0, 0.8f, Interp::Smooth}, {0.16f, 1.06f, Interp::Smooth}, {0.25f, 1, Interp::Smooth}};
  for (float t = 0; t <= 0.25f; t += 0.005f) {
    EXPECT_GE(chain.Evaluate(t), 0.8f - 1e-5f);
    EXPECT_LE(chain.Evaluate(t), 1.06f + 1e-5f);
  }
}

TEST(AnimClip, SamplesPropertiesOfPathsRelativeToTheRoot) {
  World world;
  Object* root = world.CreateObject("Root");
  // The inner call makes Panel first. Paths leave out the root's own name, so this object is
  // "Panel/Icon".
  Object* icon = world.CreateObject("Icon", world.CreateObject("Panel", root));
  Object* badge = world.CreateObject("Badge", root);
  auto* group = root->AddComponent<ui::CanvasGroup>();
  auto* img = icon->AddComponent<ui::Image>();
  // A tilt the clip has to clear: the check that x is 0 would prove nothing if the icon started
  // unrotated.
  icon->transform.SetLocalEulerAngles({30, 0, 0});
  badge->SetActive(false);

  AnimationClip clip;
  clip.Position("Panel/Icon", 0, {0, 0, 0}).Position("Panel/Icon", 1, {10, 20, 0});
  clip.Rotation("Panel/Icon", 0, {0, 0, 0});  // full rotation keyed: replaces the 30 degrees
  // This joins the z track that the full rotation began with 0 at time 0, so z runs from 0 to 90
  // and is 45 halfway.
  clip.Key("Panel/Icon", AnimProperty::RotationZ, 1, 90);
  clip.Tint("Panel/Icon", 0, Color(1, 1, 1, 1)).Tint("Panel/Icon", 1, Color(1, 0, 0, 0.5f));
  clip.Fill("Panel/Icon", 0, 0).Fill("Panel/Icon", 1, 1);
  // The empty path is the root itself, where the CanvasGroup sits.
  clip.Alpha("", 0, 0).Alpha("", 1, 1);
  clip.Active("Badge", 0, false).Active("Badge", 0.5f, true);
  clip.Scale("Missing/Path", 0, {2, 2, 2});  // skipped, not an error
  EXPECT_FLOAT_EQ(clip.length(), 1);

  // Halfway between two keys linear and smooth agree, so these numbers do not depend on the
  // default interpolation. Tint alpha, for example, goes from 1 to 0.5 and gives 0.75.
  clip.Sample(*root, 0.5f);
  EXPECT_NEAR(icon->transform.localPosition.x, 5, 1e-4f);
  EXPECT_NEAR(icon->transform.localPosition.y, 10, 1e-4f);
  Vec3 e = icon->transform.localEulerAngles();
  EXPECT_NEAR(e.x, 0, 1e-3f);
  EXPECT_NEAR(e.z, 45, 1e-3f);
  EXPECT_NEAR(img->color.g, 0.5f, 1e-4f);
  EXPECT_NEAR(img->color.a, 0.75f, 1e-4f);
  EXPECT_NEAR(img->fillAmount, 0.5f, 1e-4f);
  EXPECT_NEAR(group->alpha, 0.5f, 1e-4f);
  // The key at 0.5 already counts at exactly 0.5, and the path has to find the badge while it is
  // still inactive.
  EXPECT_TRUE(badge->activeSelf());
  // Sampling backwards must switch the badge off again: the key at 0 is the latest one reached.
  clip.Sample(*root, 0.25f);
  EXPECT_FALSE(badge->activeSelf());
}

// Idle (looping, "step" at 0.5 of 1 s) <-> Jump (0.5 s, "takeoff" at 0, "land" at its end), Run on a bool.
struct Machine {
  // The world must stay declared before obj and a, whose initializers use it in member order.
  World world;
  Object* obj = world.CreateObject("Hero");
  Animator* a = obj->AddComponent<Animator>();
  std::vector<std::string> events;

  Machine() {
    ClipPtr idle = MakeClip("Idle");
    idle->Key("", AnimProperty::PositionY, 0, 0).Key("", AnimProperty::PositionY, 1, 0).Event(0.5f, "step");
    ClipPtr jump = MakeClip("Jump");
    jump->Key("", AnimProperty::PositionY, 0, 0).Key("", AnimProperty::PositionY, 0.25f, 2);
    jump->Key("", AnimProperty::PositionY, 0.5f, 0).Event(0, "takeoff").Event(0.5f, "land");
    ClipPtr run = MakeClip("Run");
    run->Key("", AnimProperty::PositionX, 0, 1);
    a->AddState("Idle", idle, true);
    a->AddState("Jump", jump);
    a->AddState("Run", run, true);
    // "*" matches Jump as well, so without NotToSelf a trigger during a jump could restart it.
    a->AddTransition("*", "Jump").OnTrigger("Jump").NotToSelf();
    a->AddTransition("Jump", "Idle").AtEnd();
    a->AddTransition("Idle", "Run").WhenBool("running", true);
    a->AddTransition("Run", "Idle").WhenBool("running", false);
    // The listeners capture this, so a Machine must stay where it was built; a copy's listeners
    // would still write to the first one's events.
    for (const char* n : {"step", "takeoff", "land"}) a->AddEventListener(n, [this, n] { events.push_back(n); });
  }
};

TEST(Animator, TriggersAndBoolsMoveBetweenStatesAndTriggersAreUsedOnce) {
  Machine m;
  // Nothing has called Play: the first state added is the one the animator starts in.
  m.a->Tick(0.1f);
  EXPECT_EQ(m.a->currentState(), "Idle");

  m.a->SetTrigger("Jump");
  m.a->ResetTrigger("Jump");
  m.a->Tick(0.1f);
  EXPECT_EQ(m.a->currentState(), "Idle") << "a reset trigger does nothing";

  m.a->SetTrigger("Jump");
  m.a->Tick(0.125f);
  EXPECT_EQ(m.a->currentState(), "Jump") << "acts in the tick it was set";
  EXPECT_FALSE(m.a->IsTriggerSet("Jump"));
  // The tick that took the trigger already moved the jump on by 0.125 s, so this one reaches the
  // peak key at 0.25 s.
  m.a->Tick(0.125f);
  EXPECT_NEAR(m.obj->transform.localPosition.y, 2, 1e-4f);
  m.a->Tick(0.25f);  // lands exactly at the end and goes back to Idle
  EXPECT_EQ(m.a->currentState(), "Idle");
  // Idle ran for less than 0.5 s before the jump, so no "step" is expected; "land" fires although
  // the same tick leaves Jump.
  EXPECT_EQ(m.events, (std::vector<std::string>{"takeoff", "land"}));

  m.a->SetBool("running", true);
  m.a->Tick(0.1f);
  EXPECT_EQ(m.a->currentState(), "Run");
  EXPECT_FLOAT_EQ(m.obj->transform.localPosition.x, 1);
  m.a->SetBool("running", false);
  m.a->Tick(0.1f);
  EXPECT_EQ(m.a->currentState(), "Idle");

  // The start is a fraction of the clip, not seconds: half of 0.5 s is the peak at 0.25 s, while
  // 0.5 s itself would give height 0.
  EXPECT_TRUE(m.a->Play("Jump", 0.5f));
  EXPECT_NEAR(m.obj->transform.localPosition.y, 2, 1e-4f) << "Play poses at once";
  EXPECT_FALSE(m.a->Play("Nope"));
}

TEST(Animator, ClipEventsFireOnceEachWhateverTheFrameSteps) {
  // The last step is longer than the whole jump, so a single tick has to deliver both events. At
  // 1/60 the 60 ticks cover one second, twice the jump's length.
  const float steps[] = {0.25f, 0.1f, 1.0f / 60, 0.7f};
  for (float dt : steps) {
    SCOPED_TRACE(dt);
    Machine m;
    m.a->Play("Jump");
    for (int i = 0; i < 60; ++i) m.a->Tick(dt);  // well past the end, held or back in Idle
    // Only the jump's events are counted, because Idle may add a "step" after the landing.
    int takeoff = 0, land = 0;
    for (auto& e : m.events) {
      takeoff += e == "takeoff";
      land += e == "land";
    }
    EXPECT_EQ(takeoff, 1);
    EXPECT_EQ(land, 1);
  }
  // A looping state fires its event once per cycle.
  Machine m;
  // The cycle lasts 1 s, so the event falls at 0.5 s and 1.5 s. Steps of 0.25 s add up exactly in
  // binary, which keeps the count free of rounding.
  for (int i = 0; i < 8; ++i) m.a->Tick(0.25f);  // two seconds of Idle
  EXPECT_EQ(m.events, (std::vector<std::string>{"step", "step"}));
}

// Here World::Step drives the animators, where the tests above call Tick themselves. Both
// animators share one clip, so each must keep its own playing time.
TEST(Animator, RunsInTheAfterUpdatePhaseOnGameOrRealTime) {
  World world;
  ClipPtr slide = MakeClip("Slide");
  slide->Key("", AnimProperty::PositionX, 0, 0).Key("", AnimProperty::PositionX, 1, 10);
  Object* game = world.CreateObject("Game");
  Object* menu = world.CreateObject("Menu");
  auto* ga = game->AddComponent<Animator>();
  auto* ma = menu->AddComponent<Animator>();
  ga->AddState("Slide", slide);
  ma->AddState("Slide", slide);
  ma->useUnscaledTime = true;
  world.time.timeScale = 0;  // paused
  // Half a second of real time: the menu gets to 5 of 10 while the paused game stays at 0.
  for (int i = 0; i < 30; ++i) world.Step(1.0f / 60);
  EXPECT_FLOAT_EQ(game->transform.localPosition.x, 0);
  EXPECT_NEAR(menu->transform.localPosition.x, 5, 1e-3f);
  world.time.timeScale = 1;
  for (int i = 0; i < 30; ++i) world.Step(1.0f / 60);
  EXPECT_NEAR(game->transform.localPosition.x, 5, 1e-3f);
  // The menu has now played the full second. The state does not loop, so a rounding error past the
  // end still holds 10 instead of wrapping to the start.
  EXPECT_NEAR(menu->transform.localPosition.x, 10, 1e-3f);
  game->SetActive(false);
  EXPECT_EQ(world.GetSubsystem<AnimationSystem>()->animatorCount(), 1u) << "hidden animators are not ticked";
}

}  // namespace
