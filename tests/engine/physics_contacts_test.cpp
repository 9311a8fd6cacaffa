// Contact and trigger notifications: who is told, when, and with what.
#include <algorithm>
#include <cmath>

#include "physics_helpers.h"

namespace vg::test {
namespace {

using Contacts = PhysicsScene;

// Moves its object every frame, the way the hero's lane change does.
struct FrameStepper : Component {
  Vec3 velocity{};
  void Update() override { transform().Translate(velocity * Time().deltaTime); }
};

// A body passing through a trigger volume: one enter and one exit on both sides,
// stays in between, whichever kind of body carries which kind of collider.
TEST_F(Contacts, TriggerReportsEnterAndExitExactlyOnce) {
  enum class Kind { DynamicThroughTrigger, KinematicThroughTrigger, BodySensorThroughSolid };
  for (Kind kind : {Kind::DynamicThroughTrigger, Kind::KinematicThroughTrigger, Kind::BodySensorThroughSolid}) {
    SCOPED_TRACE(static_cast<int>(kind));
    World w;
    w.AddSubsystem<PhysicsWorld>();
    Object* volume = w.CreateObject("volume");
    volume->transform.localPosition = {0, 0, 5};
    auto* vc = volume->AddComponent<BoxCollider>();
    vc->isTrigger = kind != Kind::BodySensorThroughSolid;
    auto* volumeLog = volume->AddComponent<ContactLog>();

    Object* runner = w.CreateObject("runner");
    auto* rb = runner->AddComponent<Rigidbody>();
    rb->useGravity = false;
    rb->isKinematic = kind == Kind::KinematicThroughTrigger;
    Object* shape = runner;
    if (kind == Kind::BodySensorThroughSolid) {
      shape = w.CreateObject("sensor", runner);  // a trigger on a child of the body
      shape->AddComponent<SphereCollider>()->isTrigger = true;
    } else {
      shape->AddComponent<SphereCollider>();
    }
    auto* runnerLog = runner->AddComponent<ContactLog>();
    ContactLog* shapeLog = shape != runner ? shape->AddComponent<ContactLog>() : nullptr;
    if (kind == Kind::KinematicThroughTrigger)
      runner->AddComponent<FrameMover>()->velocity = {0, 0, 5};
    else
      rb->SetVelocity({0, 0, 5});

    for (int i = 0; i < 150; ++i) w.Step(1.0f / 60);
    EXPECT_GT(runner->transform.position().z, 10);  // passed all the way through
    for (ContactLog* l : {volumeLog, runnerLog, shapeLog}) {
      if (!l) continue;
      SCOPED_TRACE(l->object().name);
      EXPECT_EQ(l->triggerEnters, 1);
      EXPECT_EQ(l->triggerExits, 1);
      EXPECT_GT(l->triggerStays, 5);
      EXPECT_EQ(l->enters, 0);
    }
  }
}

// The notification rule: a collider on a child of a body tells the child's components
// and the body object's components; the lower physics id is told first.
TEST_F(Contacts, NotificationReachesColliderObjectThenBodyObject) {
  Object* ground = Box("ground", {0, -0.5f, 0}, {10, 1, 10});
  Watch(ground);
  Object* hero = world.CreateObject("hero");
  hero->transform.localPosition = {0, 1, 0};
  Rigidbody* rb = Body(hero);
  Watch(hero);
  Object* shape = Box("myCollider", {0, 0.5f, 0}, {1, 1, 1}, hero);
  Watch(shape);
  Steps(50);
  EXPECT_EQ(log, (std::vector<std::string>{"ground enter myCollider", "myCollider enter ground", "hero enter ground"}));
  auto* groundLog = ground->GetComponent<ContactLog>();
  auto* heroLog = hero->GetComponent<ContactLog>();
  EXPECT_EQ(groundLog->lastCollision.rigidbody, rb);
  EXPECT_EQ(groundLog->lastCollision.collider, shape->GetComponent<BoxCollider>());
  EXPECT_EQ(groundLog->lastCollision.thisCollider, ground->GetComponent<BoxCollider>());
  EXPECT_EQ(heroLog->lastCollision.rigidbody, nullptr);
  EXPECT_EQ(heroLog->lastCollision.thisCollider, shape->GetComponent<BoxCollider>());
  ASSERT_GT(heroLog->lastCollision.contactCount(), 0);
  for (const ContactPoint& p : heroLog->lastContacts) {
    EXPECT_NEAR(p.normal.y, 1, 1e-3f);  // towards the receiving side
    EXPECT_NEAR(p.point.y, 0, 0.02f);
    EXPECT_EQ(p.thisCollider, shape->GetComponent<BoxCollider>());
  }
  for (const ContactPoint& p : groundLog->lastContacts) EXPECT_NEAR(p.normal.y, -1, 1e-3f);
  EXPECT_GT(heroLog->stays, 20);
  EXPECT_EQ(groundLog->stays, heroLog->stays);
}

// The game tells a landing from a side knock by where the last contact point lies in
// the frame of the hero's shape holder: below -0.4 is the ground.
TEST_F(Contacts, SideHitAndLandingToldApartInTheShapeFrame) {
  Box("ground", {0, -0.5f, 0}, {20, 1, 20});
  Box("barrier", {3, 1.5f, 0}, {2, 3, 2});  // side face at x = 2
  Object* hero = world.CreateObject("hero");
  hero->transform.localPosition = {0, 2, 0};
  Rigidbody* rb = Body(hero);
  rb->constraints = kFreezeRotation | kFreezePositionZ;
  Object* holder = world.CreateObject("myCollider", hero);
  holder->transform.localPosition = {0, 0.6f, 0};
  auto* cap = holder->AddComponent<CapsuleCollider>();
  cap->height = 1.2f;  // shape frame: -0.6 .. 0.6 tall, 0.5 wide
  auto* seen = Watch(hero);

  auto lastPointLocal = [&] {
    const ContactPoint& p = seen->lastContacts.back();
    return holder->transform.InverseTransformPoint(p.point);
  };
  Steps(60);
  ASSERT_EQ(seen->enters, 1);
  ASSERT_EQ(seen->lastCollision.gameObject->name, "ground");
  Vec3 landing = lastPointLocal();
  EXPECT_LT(landing.y, -0.4f);
  EXPECT_NEAR(landing.x, 0, 0.05f);

  hero->AddComponent<FrameStepper>()->velocity = {4, 0, 0};  // a lane change into the barrier
  for (int i = 0; i < 60 && seen->enters < 2; ++i) world.Step(1.0f / 60);
  ASSERT_EQ(seen->enters, 2);
  ASSERT_EQ(seen->lastCollision.gameObject->name, "barrier");
  Vec3 side = lastPointLocal();
  EXPECT_GT(side.y, -0.4f);
  EXPECT_GT(side.x, 0.05f);
  EXPECT_NEAR(seen->lastContacts.back().normal.x, -1, 0.01f);
}

// Hidden colliders take no part: rays, overlaps and contacts pass them by; shown
// again they are back at once, where their object now is.
TEST_F(Contacts, DeactivatedCollidersAreInvisible) {
  Box("ground", {0, -0.5f, 0}, {20, 1, 20});
  Object* pool = world.CreateObject("pool");
  Object* platform = Box("platform", {0, 3, 0}, {4, 0.5f, 4}, pool);
  auto* platformLog = Watch(platform);
  const int shown = physics->collidersInWorld();
  pool->SetActive(false);
  EXPECT_EQ(physics->collidersInWorld(), shown - 1);
  EXPECT_EQ(physics->collisionObjects(), 1);

  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, Physics::kInfinity, Physics::kAllLayers, &hit));
  EXPECT_EQ(hit.gameObject->name, "ground");
  EXPECT_TRUE(Physics::OverlapSphere({0, 3, 0}, 1).empty());

  Object* box = Box("box", {0, 6, 0}, {1, 1, 1});
  Body(box);
  auto* boxLog = Watch(box);
  Steps(80);
  EXPECT_NEAR(box->transform.position().y, 0.5f, 0.02f);  // fell through to the ground
  EXPECT_EQ(boxLog->lastCollision.gameObject->name, "ground");
  EXPECT_EQ(platformLog->enters, 0);

  platform->transform.localPosition = {5, 2, 0};
  pool->SetActive(true);
  ASSERT_TRUE(Physics::Raycast({5, 10, 0}, {0, -1, 0}, Physics::kInfinity, Physics::kAllLayers, &hit));
  EXPECT_EQ(hit.gameObject, platform);
  EXPECT_NEAR(hit.point.y, 2.25f, 1e-4f);
  EXPECT_EQ(Physics::OverlapSphere({5, 2, 0}, 0.1f).size(), 1u);

  // A single disabled collider component is out as well.
  platform->GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_FALSE(Physics::Raycast({5, 10, 0}, {0, -1, 0}, 7.5f));
}

// Exits come when the contact ends, when one side is hidden (at the next step) and
// when one side is destroyed (at once); each exactly once, to whoever is still active.
TEST_F(Contacts, ExitOnEndHideAndDestroy) {
  for (const char* how : {"lift", "hide", "disable", "destroy", "destroy-body"}) {
    SCOPED_TRACE(how);
    World w;
    w.AddSubsystem<PhysicsWorld>();
    std::vector<std::string> lines;
    auto watch = [&](Object* o) {
      auto* l = o->AddComponent<ContactLog>();
      l->out = &lines;
      l->tag = o->name;
      return l;
    };
    Object* ground = w.CreateObject("ground");
    ground->transform.localPosition = {0, -0.5f, 0};
    ground->AddComponent<BoxCollider>()->size = {10, 1, 10};
    watch(ground);
    Object* box = w.CreateObject("box");
    box->transform.localPosition = {0, 0.5f, 0};
    box->AddComponent<BoxCollider>();
    auto* rb = box->AddComponent<Rigidbody>();
    watch(box);
    for (int i = 0; i < 5; ++i) w.Step(0.02f);
    lines.clear();

    std::string h = how;
    if (h == "lift") {
      rb->useGravity = false;
      box->transform.localPosition = {0, 3, 0};
    } else if (h == "hide") {
      ground->SetActive(false);
    } else if (h == "disable") {
      ground->GetComponent<BoxCollider>()->SetEnabled(false);
    } else if (h == "destroy") {
      w.Destroy(ground);
    } else {
      w.Destroy(rb);  // the box stays as scenery: its contact with the ground ends
    }
    if (h == "destroy" || h == "destroy-body") {
      w.Step(0.01f);  // no physics step: the exit comes with the destruction
      EXPECT_EQ(lines.size(), h == "destroy" ? 1u : 2u);
    }
    for (int i = 0; i < 10; ++i) w.Step(0.02f);
    std::vector<std::string> want;
    if (h == "lift" || h == "disable" || h == "destroy-body") want = {"ground exit box", "box exit ground"};
    if (h == "hide" || h == "destroy") want = {"box exit ground"};
    EXPECT_EQ(lines, want);
  }
}

// A coin hidden by its own pickup handler ends its contact once, after the handler.
TEST_F(Contacts, PickupHiddenInsideEnterEndsOnce) {
  struct HideOnTouch : Component {
    void OnTriggerEnter(Collider&) override { object().SetActive(false); }
  };
  Object* coin = world.CreateObject("coin");
  coin->transform.localPosition = {0, 0, 2};
  coin->AddComponent<SphereCollider>()->isTrigger = true;
  coin->AddComponent<HideOnTouch>();
  Object* hero = world.CreateObject("hero");
  hero->AddComponent<BoxCollider>();
  Rigidbody* rb = Body(hero, false, false);
  rb->SetVelocity({0, 0, 3});
  auto* seen = Watch(hero);
  Steps(100);
  EXPECT_EQ(log, (std::vector<std::string>{"hero trigger-enter coin", "hero trigger-exit coin"}));
  EXPECT_EQ(seen->triggerStays, 0);
  EXPECT_FALSE(coin->activeSelf());
}

// Pairs without a body, or of solids where neither side is dynamic, report nothing;
// a kinematic body still collects triggers.
TEST_F(Contacts, ScenerySceneryAndKinematicSolidPairsAreSilent) {
  Object* a = Box("a", {0, 0, 0}, {2, 2, 2});
  Object* b = Box("b", {0.5f, 0, 0}, {2, 2, 2});
  b->GetComponent<BoxCollider>()->isTrigger = true;
  Object* k = Box("k", {-0.5f, 0, 0}, {2, 2, 2});
  Body(k, true);
  Object* d = Box("d", {0, 10, 0}, {1, 1, 1});
  Body(d, false, false);  // far away, just so a dynamic body exists
  for (Object* o : {a, b, k}) Watch(o);
  Steps(10);
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"b trigger-enter k", "k trigger-enter b"}));
}

TEST_F(Contacts, LayerMatrixLetsBodiesPass) {
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(Layers::kHero, Layers::kTerrain));
  Physics::IgnoreLayerCollision(Layers::kHero, Layers::kTerrain);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Layers::kTerrain, Layers::kHero));
  Box("terrain", {0, 2, 0}, {10, 1, 10}, nullptr, Layers::kTerrain);
  Box("floor", {0, -0.5f, 0}, {10, 1, 10});
  Object* hero = Box("hero", {0, 5, 0}, {1, 1, 1}, nullptr, Layers::kHero);
  Body(hero);
  auto* seen = Watch(hero);
  Steps(100);
  EXPECT_EQ(log, (std::vector<std::string>{"hero enter floor"}));
  EXPECT_NEAR(hero->transform.position().y, 0.5f, 0.02f);
  // Queries don't use the matrix.
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast({0, 9, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject->name, "terrain");

  // Changing an object's layer takes effect at the next step.
  Physics::IgnoreLayerCollision(Layers::kHero, Layers::kTerrain, false);
  hero->transform.localPosition = {0, 5, 0};
  hero->layer = Layers::kBarrier;
  Physics::IgnoreLayerCollision(Layers::kBarrier, Layers::kTerrain);
  Steps(100);
  EXPECT_NEAR(hero->transform.position().y, 0.5f, 0.02f);
  hero->layer = Layers::kHero;
  hero->transform.localPosition = {0, 5, 0};
  Steps(100);
  EXPECT_NEAR(hero->transform.position().y, 3.0f, 0.02f);
  EXPECT_EQ(seen->lastCollision.gameObject->name, "terrain");
}

// Hundreds of hidden pooled segments leave the simulation entirely.
TEST_F(Contacts, HiddenPoolHoldsNothingInTheSimulation) {
  Object* pool = world.CreateObject("pool");
  for (int s = 0; s < 100; ++s) {
    Object* seg = world.CreateObject("segment", pool);
    seg->transform.localPosition = {0, 0, 30.0f * s};
    for (int i = 0; i < 30; ++i) Box("part", {float(i % 3) * 5 - 5, 0, float(i)}, {4, 1, 1}, seg);
    seg->SetActive(false);  // built once, hidden until used
  }
  EXPECT_EQ(physics->collisionObjects(), 0);
  EXPECT_EQ(physics->collidersInWorld(), 0);
  Object* used = pool->GetChild(7);
  used->SetActive(true);
  EXPECT_EQ(physics->collisionObjects(), 30);
  Steps(3);
  used->SetActive(false);
  EXPECT_EQ(physics->collisionObjects(), 0);
}

// Two runs from the same inputs give the same notifications, points included.
TEST_F(Contacts, IdenticalRunsGiveIdenticalContactLogs) {
  auto run = [](std::vector<std::string>& out) {
    World w;
    w.AddSubsystem<PhysicsWorld>();
    auto watch = [&](Object* o) {
      auto* l = o->AddComponent<ContactLog>();
      l->out = &out;
      l->tag = o->name;
      l->printPoints = true;
    };
    Object* track = w.CreateObject("track");
    track->AddComponent<FrameMover>()->velocity = {0, 0, -4};
    for (int i = 0; i < 6; ++i) {
      Object* seg = w.CreateObject("seg" + std::to_string(i), track);
      seg->transform.localPosition = {float(i % 3) * 3 - 3, -0.5f + 0.1f * i, 8.0f * (i / 3)};
      seg->AddComponent<BoxCollider>()->size = {3, 1, 8};
      watch(seg);
    }
    Object* coin = w.CreateObject("coin", track);
    coin->transform.localPosition = {0, 1, 6};
    coin->AddComponent<SphereCollider>()->isTrigger = true;
    watch(coin);
    for (int i = 0; i < 5; ++i) {
      Object* b = w.CreateObject("body" + std::to_string(i));
      b->transform.localPosition = {float(i) - 2, 2.0f + i, float(i)};
      b->transform.SetEulerAngles({10.0f * i, 5.0f * i, 0});
      if (i % 2)
        b->AddComponent<BoxCollider>();
      else
        b->AddComponent<CapsuleCollider>();
      auto* rb = b->AddComponent<Rigidbody>();
      rb->SetVelocity({0.5f * i, -1, 1});
      watch(b);
    }
    for (int f = 0; f < 200; ++f) w.Step(1.0f / 60);
  };
  std::vector<std::string> first, second;
  run(first);
  run(second);
  EXPECT_GT(first.size(), 200u);
  auto count = [&](const char* word) {
    return std::count_if(first.begin(), first.end(),
                         [&](const std::string& s) { return s.find(word) != std::string::npos; });
  };
  EXPECT_GT(count(" enter "), 5);
  EXPECT_GT(count(" exit "), 0);
  EXPECT_GT(count("trigger-enter"), 0);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace vg::test
