/*
 * Runs the object world frame by frame and checks which callbacks happen, in which order and when.
 * Recorder components write their callbacks to a shared log through g_log, which the fixture
 * points at its own list for the length of a test. Tests build objects, call World::Step with
 * chosen time steps and compare the log, counters or object lookups with the expected state.
 * Timers, routines, fixed physics steps, subsystems, scenes and templates are covered this way,
 * and the random generator is tested on its own without a world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/routine.h"
#include "engine/core/world.h"

using namespace vg;

namespace {

// Where Recorder writes; null turns recording off. It must be cleared before the list it points to
// goes away, since components can still report while a world is being destroyed.
std::vector<std::string>* g_log = nullptr;

struct Recorder : Component {
  std::string tag;
  explicit Recorder(std::string t) : tag(std::move(t)) {}
  // An entry is the tag and the callback, such as "a:Start", so several recorders can share one
  // log.
  void Note(const char* what) { if (g_log) g_log->push_back(tag + ":" + what); }
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
};

// The log is declared before the world and so is destroyed after it. TearDown has switched
// recording off by then, so callbacks from the world's end go nowhere.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log = &log; }
  void TearDown() override { g_log = nullptr; }
  std::vector<std::string> log;
  World world;
};

TEST_F(CoreTest, LifecycleAndFrameOrder) {
  Object* o = world.CreateObject("a");
  o->AddComponent<Recorder>("a");
  // Outside a build scope, Awake and OnEnable run inside AddComponent, while Start waits for the
  // next Step.
  EXPECT_EQ(log, (std::vector<std::string>{"a:Awake", "a:OnEnable"}));
  log.clear();
  world.Step(0.02f);  // exactly one physics step
  EXPECT_EQ(log, (std::vector<std::string>{"a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate"}));
  log.clear();
  o->SetActive(false);
  // The object is inactive for this frame, so the log below has nothing between OnDisable and
  // OnEnable. Start doesn't come a second time after the object is switched on again.
  world.Step(0.02f);
  o->SetActive(true);
  world.Destroy(o);
  // Destroy hides the object from Find at once, although it gets one more frame of callbacks.
  EXPECT_FALSE(world.Find("a"));
  world.Step(0.01f);  // no physics step; still runs this frame, destroyed at its end
  EXPECT_EQ(log, (std::vector<std::string>{"a:OnDisable", "a:OnEnable", "a:Update", "a:LateUpdate", "a:OnDisable",
                                           "a:OnDestroy"}));
  EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(CoreTest, BuildScopeAwakesAfterFieldsAreSetAndInactiveWaits) {
  // A seenInAwake of -1 means that Awake hasn't run; otherwise it holds the value the field had at
  // that moment.
  struct Tuned : Component {
    int value = 0, seenInAwake = -1;
    void Awake() override { seenInAwake = value; }
  };
  Tuned* t;
  Tuned* hidden;
  {
    // While the scope is open Awake is held back, so fields set after AddComponent are in place
    // when it runs at the closing brace.
    World::BuildScope scope(world);
    Object* o = world.CreateObject("o");
    t = o->AddComponent<Tuned>();
    t->value = 7;
    Object* h = world.CreateObject("h", o);
    h->SetActive(false);
    hidden = h->AddComponent<Tuned>();
    hidden->value = 3;
    EXPECT_EQ(t->seenInAwake, -1);
  }
  EXPECT_EQ(t->seenInAwake, 7);
  // Closing the scope wakes only active objects. An inactive one gets its Awake on first
  // activation, here with the 3 set earlier.
  EXPECT_EQ(hidden->seenInAwake, -1);
  hidden->object().SetActive(true);
  EXPECT_EQ(hidden->seenInAwake, 3);
}

TEST_F(CoreTest, ChildrenFollowParentActivity) {
  Object* p = world.CreateObject("p");
  Object* c = world.CreateObject("c", p);
  c->AddComponent<Recorder>("c");
  p->SetActive(false);
  EXPECT_FALSE(c->activeInHierarchy());
  EXPECT_TRUE(c->activeSelf());
  // The child is already inactive through its parent, so this changes only its own flag and logs
  // no second OnDisable. The flag then keeps it off when the parent comes back.
  c->SetActive(false);
  p->SetActive(true);
  EXPECT_FALSE(c->activeInHierarchy());
  EXPECT_EQ(log, (std::vector<std::string>{"c:Awake", "c:OnEnable", "c:OnDisable"}));
  EXPECT_EQ(world.Find("p/c"), c);
  EXPECT_EQ(p->FindChildByName("c"), c);
}

TEST_F(CoreTest, WorldTransformsComposeThroughParents) {
  Object* p = world.CreateObject("p");
  p->transform.localPosition = {1, 0, 0};
  p->transform.localRotation = Quat::Euler(0, 90, 0);
  p->transform.localScale = {2, 2, 2};
  Object* c = world.CreateObject("c", p);
  c->transform.localPosition = {0, 0, 1};
  // The local point (0, 0, 1) is scaled to (0, 0, 2), turned by 90 degrees about y to (2, 0, 0)
  // and moved by the parent's 1 to x = 3. Another order of these steps would give a different
  // point.
  Vec3 w = c->transform.position();
  EXPECT_NEAR(w.x, 3, 1e-5);
  EXPECT_NEAR(w.z, 0, 1e-5);
  // Takes a world position, so the local one has to be worked out backwards through the parent's
  // scale, rotation and offset.
  c->transform.SetPosition({5, 1, 0});
  EXPECT_NEAR(c->transform.position().x, 5, 1e-5);
  EXPECT_NEAR(c->transform.position().y, 1, 1e-5);
  // Passing true keeps the world position, so without a parent the local position becomes that
  // same 5.
  c->SetParent(nullptr, true);
  EXPECT_NEAR(c->transform.localPosition.x, 5, 1e-5);
  Vec3 e = Quat::Euler(10, 20, 30).EulerAngles();
  EXPECT_NEAR(e.x, 10, 1e-3);
  EXPECT_NEAR(e.y, 20, 1e-3);
  EXPECT_NEAR(e.z, 30, 1e-3);
}

TEST_F(CoreTest, TimedCallsFollowGameClockAndCancel) {
  Object* o = world.CreateObject("o");
  auto* r = o->AddComponent<Recorder>("o");
  std::vector<std::string> fired;
  r->Invoke(0.05f, [&] { fired.push_back("once"); });
  r->InvokeRepeating(0.0f, 0.1f, [&] { fired.push_back("rep"); });
  // The clock is now at 0.03: the repeating call with no delay has fired, the one due at 0.05 has
  // not.
  world.Step(0.03f);
  EXPECT_EQ(fired, (std::vector<std::string>{"rep"}));
  world.time.timeScale = 0;  // paused: nothing fires
  world.Step(1.0f);
  EXPECT_EQ(fired.size(), 1u);
  world.time.timeScale = 1;
  // The paused second didn't count, so the clock reaches 0.06 and only the single call is due.
  world.Step(0.03f);
  EXPECT_EQ(fired, (std::vector<std::string>{"rep", "once"}));
  // At 0.11 the repeat due at 0.1 fires.
  world.Step(0.05f);
  EXPECT_EQ(fired.back(), "rep");
  r->CancelInvoke();
  EXPECT_FALSE(r->IsInvoking());
  size_t n = fired.size();
  // A further second of game time would hold ten repeats if the cancelled call were still alive.
  for (int i = 0; i < 20; ++i) world.Step(0.05f);
  EXPECT_EQ(fired.size(), n);
}

TEST_F(CoreTest, TimedCallCanScheduleItselfAgain) {
  Object* o = world.CreateObject("o");
  auto* r = o->AddComponent<Recorder>("o");
  int count = 0;
  // The function schedules itself while it is being run, so the timer list must cope with growing
  // during a call. It captures itself by reference and therefore has to outlive the steps below.
  std::function<void()> again = [&] { if (++count < 3) r->Invoke(0.02f, again); };
  r->Invoke(0.02f, again);
  for (int i = 0; i < 10; ++i) world.Step(0.02f);
  EXPECT_EQ(count, 3);
}

// Goes through each kind of wait once and leaves a mark after it. Both parameters are references
// kept across the waits, so the caller's variables must live until the routine has ended or been
// dropped.
Routine Counter(std::vector<std::string>& out, bool& flag) {
  out.push_back("begin");
  co_await NextFrame();
  out.push_back("frame");
  co_await WaitSeconds(0.1f);
  out.push_back("seconds");
  co_await WaitUntil([&] { return flag; });
  out.push_back("until");
}

Routine Outer(std::vector<std::string>& out, bool& flag) {
  // Waits for the inner routine to finish, so "outer" can only come after "until".
  co_await Counter(out, flag);
  out.push_back("outer");
}

TEST_F(CoreTest, RoutinesWaitAndResumeBetweenUpdateAndLateUpdate) {
  Object* o = world.CreateObject("o");
  auto* r = o->AddComponent<Recorder>("o");
  std::vector<std::string> out;
  bool flag = false;
  // A routine runs at once up to its first wait, here through Outer into Counter, before any Step.
  r->StartRoutine(Outer(out, flag));
  EXPECT_EQ(out, (std::vector<std::string>{"begin"}));
  world.Step(0.01f);
  EXPECT_EQ(out.back(), "frame");
  // The wait of 0.1 s began in the step before: 0.05 is too early, and the next 0.06 brings it to
  // 0.11.
  world.Step(0.05f);
  EXPECT_EQ(out.size(), 2u);
  world.Step(0.06f);
  EXPECT_EQ(out.back(), "seconds");
  world.Step(0.01f);
  flag = true;
  // The flag is seen in this step, and the outer routine goes on in the same frame as the inner
  // one ends.
  world.Step(0.01f);
  EXPECT_EQ(out, (std::vector<std::string>{"begin", "frame", "seconds", "until", "outer"}));
  EXPECT_EQ(world.routineCount(), 0u);
}

TEST_F(CoreTest, RoutinesStopWhenObjectDeactivatedOrDestroyed) {
  Object* o = world.CreateObject("o");
  auto* r = o->AddComponent<Recorder>("o");
  std::vector<std::string> out;
  bool flag = false;
  r->StartRoutine(Counter(out, flag));
  o->SetActive(false);
  for (int i = 0; i < 5; ++i) world.Step(0.1f);
  // Half a second has passed, yet only "begin" is there: deactivating the object dropped the
  // routine.
  EXPECT_EQ(out.size(), 1u);
  o->SetActive(true);
  // Reactivation doesn't bring the old routine back, so a new one is started for the destroy half
  // of the test.
  r->StartRoutine(Counter(out, flag));
  world.Destroy(o);
  world.Step(0.1f);
  world.Step(0.1f);
  EXPECT_EQ(world.routineCount(), 0u);
}

TEST_F(CoreTest, PhysicsStepsAreFixedAndCountScaledTime) {
  struct Steps : Component { int n = 0; void FixedUpdate() override { ++n; } };
  auto* s = world.CreateObject("s")->AddComponent<Steps>();
  for (int i = 0; i < 60; ++i) world.Step(1.0f / 60.0f);
  // Sixty frames make one second, or 50 steps of 0.02 s, so some frames have no physics step. At
  // half time scale the next sixty add 25.
  EXPECT_EQ(s->n, 50);
  world.time.timeScale = 0.5f;
  for (int i = 0; i < 60; ++i) world.Step(1.0f / 60.0f);
  EXPECT_EQ(s->n, 75);
}

// A subsystem's frame work may need another one (a click builds a tree that needs physics):
// the new one joins the frame's later phases, and the one running is not lost under it.
TEST_F(CoreTest, ASubsystemAddedByASubsystemsFrameWorkRunsFromItsNextPhase) {
  struct Late : Subsystem {
    std::vector<std::string>* log;
    explicit Late(std::vector<std::string>* l) : log(l) {}
    void BeginFrame(World&) override { log->push_back("late begin"); }
    void EndFrame(World&) override { log->push_back("late end"); }
  };
  struct Adder : Subsystem {
    std::vector<std::string>* log;
    explicit Adder(std::vector<std::string>* l) : log(l) {}
    // The check for Late limits the adding to the first frame. The additions happen while the
    // world is going through its subsystems, so that loop must survive a change to the list.
    void BeginFrame(World& w) override {
      log->push_back("adder begin");
      // Enough of them to move the list's storage.
      if (!w.GetSubsystem<Late>())
        for (int i = 0; i < 8; ++i) w.AddSubsystem<Late>(log);
    }
  };
  world.AddSubsystem<Adder>(&log);
  world.Step(1.0f / 60);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "adder begin");
  EXPECT_EQ(log[1], "late begin") << "the added ones follow in the same pass";
  EXPECT_EQ(log.back(), "late end");
}

TEST_F(CoreTest, SceneSwitchKeepsSurvivorsAndBuildsNewScene) {
  Scenes::Register("TestA", [](World& w) { w.CreateObject("fromA"); });
  Scenes::Register("TestB", [](World& w) { w.CreateObject("fromB")->AddComponent<Recorder>("b"); });
  world.LoadScene("TestA");
  world.Step(0.01f);
  Object* keep = world.CreateObject("keep");
  world.DontDestroyOnLoad(keep);
  auto load = world.LoadSceneAsync("TestB");
  // Holds the switch back: the load stays unfinished and the old scene remains until this is set
  // to true and a frame has run.
  load->allowSceneActivation = false;
  world.Step(0.01f);
  EXPECT_FALSE(load->isDone);
  EXPECT_TRUE(world.Find("fromA"));
  load->allowSceneActivation = true;
  world.Step(0.01f);
  EXPECT_TRUE(load->isDone);
  EXPECT_EQ(world.sceneName(), "TestB");
  EXPECT_FALSE(world.Find("fromA"));
  EXPECT_TRUE(world.Find("fromB"));
  // The same pointer shows that the object was carried over and not built again.
  EXPECT_EQ(world.Find("keep"), keep);
}

TEST_F(CoreTest, TemplatesMakeFreshCopies) {
  Templates::Register("Coin", [](World& w) {
    Object* o = w.CreateObject("Coin");
    w.CreateObject("Mesh", o);
    return o;
  });
  Object* parent = world.CreateObject("pool");
  // Each call runs the registered builder again, so the copies have their own children and share
  // no objects. An unknown name gives null.
  Object* a = world.Instantiate("Coin", parent);
  Object* b = world.Instantiate("Coin", parent);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(parent->childCount(), 2);
  EXPECT_TRUE(a->Find("Mesh"));
  EXPECT_EQ(world.Instantiate("Missing"), nullptr);
}

TEST(Pcg32Test, KnownAnswers) {
  // Reference sequence of the PCG32 generator for seed 42, stream 54.
  Pcg32 rng(42u, 54u);
  const uint32_t expected[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
  for (uint32_t e : expected) EXPECT_EQ(rng.Next(), e);
}

TEST(Pcg32Test, RangesAndStreams) {
  Pcg32 rng(7, 1);
  bool sawLo = false;
  for (int i = 0; i < 10000; ++i) {
    // The integer range leaves out its upper end, so only 3, 4 and 5 may come; the float range
    // below may reach its end.
    int v = rng.Range(3, 6);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 6);
    sawLo |= v == 3;
    float f = rng.Range(1.0f, 2.0f);
    ASSERT_GE(f, 1.0f);
    ASSERT_LE(f, 2.0f);
  }
  EXPECT_TRUE(sawLo);
  // An empty range gives back its lower bound.
  EXPECT_EQ(rng.Range(5, 5), 5);
  Random::Seed(99);
  uint32_t g1 = Random::Game().Next();
  Random::Effects().Next();  // effects never change the gameplay stream
  Random::Effects().Next();
  uint32_t g2 = Random::Game().Next();
  Random::Seed(99);
  // The second run draws no effects numbers in between. Equal results show that the two draws
  // above left the gameplay stream where it was.
  EXPECT_EQ(Random::Game().Next(), g1);
  EXPECT_EQ(Random::Game().Next(), g2);
}

}  // namespace

namespace {
TEST(CoreDestroyTest, DelayedDestroyOfAChildGoneWithItsParentIsDropped) {
  World world;
  Object* parent = world.CreateObject("parent");
  Object* child = world.CreateObject("child", parent);
  // The delayed destroy outlives its target: the parent takes the child with it at the end of the
  // next frame, long before the 0.5 s are up.
  world.Destroy(child, 0.5f);
  world.Destroy(parent);
  world.Step(0.1f);
  EXPECT_EQ(world.objectCount(), 0u);
  for (int i = 0; i < 10; ++i) world.Step(0.1f);  // the child's timer passes: nothing to free twice
  EXPECT_EQ(world.objectCount(), 0u);
}

TEST(CoreDestroyTest, AWorldGoingWithADestroyStillWaitingEndsEachObjectOnce) {
  std::vector<std::string> log;
  // Set by hand because this is a plain TEST without the fixture. The world sits in an inner scope
  // so that it is destroyed while recording is still on.
  g_log = &log;
  {
    World world;
    Object* first = world.CreateObject("first");
    first->AddComponent<Recorder>("first");
    world.CreateObject("second")->AddComponent<Recorder>("second");
    world.Step(0.1f);
    world.Destroy(first);  // between frames: still among the roots when the world goes
    log.clear();
  }
  g_log = nullptr;
  EXPECT_EQ(std::count(log.begin(), log.end(), "first:OnDestroy"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "second:OnDestroy"), 1);
}
}  // namespace

namespace {
TEST(CoreDestroyTest, DestroyImmediateLeavesObjectsWaitingForTheEndOfTheFrame) {
  World world;
  Object* gone = world.CreateObject("gone");
  Object* parent = world.CreateObject("parent");
  // Only marked here; the child stays in its parent's list until the end of a frame.
  world.Destroy(world.CreateObject("child", parent));  // freed at the end of the frame
  // Must free its own target and nothing else. Three objects become two, and the waiting child is
  // still counted.
  world.DestroyImmediate(gone);
  ASSERT_EQ(parent->childCount(), 1) << "still listed by its parent, so still there";
  EXPECT_EQ(world.objectCount(), 2u);
  world.Step(0.01f);
  EXPECT_EQ(parent->childCount(), 0);
  EXPECT_EQ(world.objectCount(), 1u);
}
}  // namespace
