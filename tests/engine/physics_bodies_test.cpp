// Rigid bodies: pushes, gravity, sleep, kinematic following, carrying, write-back.
#include <cmath>

#include "engine/physics/bullet_pool.h"
#include "physics_helpers.h"

namespace vg::test {
namespace {

using Bodies = PhysicsScene;

// A box dropped onto a platform that slides along -z lands on it and is carried along,
// whether the platform is plain scenery (a moving track segment) or a kinematic body.
TEST_F(Bodies, DroppedBoxLandsOnMovingPlatformAndIsCarried) {
  for (bool kinematicBody : {false, true}) {
    SCOPED_TRACE(kinematicBody ? "kinematic body platform" : "scenery platform");
    World w;
    w.AddSubsystem<PhysicsWorld>();
    const float speed = 3;
    Object* platform = w.CreateObject("platform");
    platform->AddComponent<BoxCollider>()->size = {6, 1, 60};  // top at y = 0.5
    if (kinematicBody) platform->AddComponent<Rigidbody>()->isKinematic = true;
    platform->AddComponent<FrameMover>()->velocity = {0, 0, -speed};
    Object* box = w.CreateObject("box");
    box->transform.localPosition = {0, 3, 0};
    box->AddComponent<BoxCollider>();
    auto* rb = box->AddComponent<Rigidbody>();
    auto* seen = box->AddComponent<ContactLog>();

    for (int i = 0; i < 90; ++i) w.Step(1.0f / 60);  // lands, friction brings it up to speed
    ASSERT_EQ(seen->enters, 1);
    EXPECT_EQ(seen->lastCollision.gameObject, platform);
    float platformStart = platform->transform.position().z, boxStart = box->transform.position().z;
    for (int i = 0; i < 60; ++i) w.Step(1.0f / 60);
    float platformMoved = platform->transform.position().z - platformStart;
    float boxMoved = box->transform.position().z - boxStart;
    EXPECT_NEAR(platformMoved, -speed, 0.01f);
    EXPECT_NEAR(boxMoved / platformMoved, 1.0f, 0.05f);
    EXPECT_NEAR(box->transform.position().y, 1.0f, 0.02f);  // resting on the top face
    EXPECT_NEAR(rb->velocity().z, -speed, 0.6f);            // per-frame moves make steps uneven
    EXPECT_EQ(seen->exits, 0);
  }
}

// An instant downward velocity change of 7 reaches the ground in the step count that
// the integration predicts; the landing contact is reported by the step after, found
// at the start of that step's collision detection.
TEST_F(Bodies, VelocityChangeReachesGroundInPredictedSteps) {
  struct Case {
    bool gravity;
    float gap;
  };
  for (Case c : {Case{false, 4.6f}, Case{true, 4.6f}, Case{false, 0.5f}}) {
    SCOPED_TRACE(testing::Message() << "gravity " << c.gravity << " gap " << c.gap);
    World w;
    w.AddSubsystem<PhysicsWorld>();
    Object* ground = w.CreateObject("ground");
    ground->transform.localPosition = {0, -0.5f, 0};  // top at y = 0
    ground->AddComponent<BoxCollider>()->size = {10, 1, 10};
    Object* box = w.CreateObject("box");
    box->transform.localPosition = {0, 0.5f + c.gap, 0};
    box->AddComponent<BoxCollider>();
    auto* rb = box->AddComponent<Rigidbody>();
    rb->useGravity = c.gravity;
    auto* seen = box->AddComponent<ContactLog>();
    rb->AddForce({0, -7, 0}, ForceMode::VelocityChange);
    EXPECT_FLOAT_EQ(rb->velocity().y, -7);

    // Semi-implicit Euler, as the solver integrates: velocity first, then position.
    const float dt = 0.02f;
    int predicted = 0;
    float before = 0;  // fallen after all steps but the last
    for (float v = 7, fallen = 0; fallen < c.gap;) {
      if (c.gravity) v += 9.81f * dt;
      before = fallen;
      fallen += v * dt;
      ++predicted;
    }
    auto bottom = [&] { return box->transform.position().y - 0.5f; };
    for (int i = 1; i < predicted; ++i) w.Step(dt);
    EXPECT_NEAR(bottom(), c.gap - before, 1e-3f);
    EXPECT_EQ(seen->enters, 0);
    w.Step(dt);
    EXPECT_NEAR(bottom(), 0.0f, 0.01f);
    EXPECT_LE(rb->velocity().y, 0.0f);
    EXPECT_GT(rb->velocity().y, -0.5f);  // the fall is stopped, not passed through
    w.Step(dt);
    EXPECT_EQ(seen->enters, 1);
    EXPECT_NEAR(seen->lastCollision.GetContact(0).normal.y, 1.0f, 1e-3f);
    for (int i = 0; i < 25; ++i) w.Step(dt);
    EXPECT_NEAR(bottom(), 0.0f, 0.01f);
    EXPECT_EQ(seen->exits, 0);
  }
}

TEST_F(Bodies, GravitySwitchSleepAndWake) {
  Object* o = world.CreateObject("body");
  o->transform.localPosition = {0, 10, 0};
  o->AddComponent<SphereCollider>();
  Rigidbody* rb = Body(o, false, false);

  Steps(10);
  EXPECT_EQ(o->transform.position(), (Vec3{0, 10, 0}));  // gravity off: hangs in the air

  rb->useGravity = true;
  Steps(1);
  EXPECT_LT(rb->velocity().y, 0);
  EXPECT_LT(o->transform.position().y, 10);

  // Stop and sleep in mid-air: it stays until woken.
  rb->SetVelocity({});
  rb->Sleep();
  EXPECT_TRUE(rb->IsSleeping());
  Vec3 held = o->transform.position();
  Steps(20);
  EXPECT_TRUE(rb->IsSleeping());
  EXPECT_EQ(o->transform.position(), held);
  EXPECT_EQ(rb->velocity(), Vec3{});

  rb->WakeUp();
  EXPECT_FALSE(rb->IsSleeping());
  Steps(1);
  EXPECT_LT(o->transform.position().y, held.y);

  // A push wakes a sleeping body as well.
  rb->Sleep();
  rb->AddForce({0, -7, 0}, ForceMode::VelocityChange);
  EXPECT_FALSE(rb->IsSleeping());
  EXPECT_FLOAT_EQ(rb->velocity().y, -7);
}

TEST_F(Bodies, ForceModesScaleByMassAndStep) {
  struct Case {
    ForceMode mode;
    float expectVy;  // after one step, mass 2, push 10 up, no gravity
  };
  for (Case c : {Case{ForceMode::VelocityChange, 10}, Case{ForceMode::Impulse, 5},
                 Case{ForceMode::Acceleration, 10 * 0.02f}, Case{ForceMode::Force, 5 * 0.02f}}) {
    World w;
    w.AddSubsystem<PhysicsWorld>();
    Object* o = w.CreateObject("body");
    o->AddComponent<SphereCollider>();
    auto* rb = o->AddComponent<Rigidbody>();
    rb->mass = 2;
    rb->useGravity = false;
    w.Step(0.02f);
    rb->AddForce({0, 10, 0}, c.mode);
    w.Step(0.02f);
    EXPECT_NEAR(rb->velocity().y, c.expectVy, 1e-4f) << static_cast<int>(c.mode);
    w.Step(0.02f);
    EXPECT_NEAR(rb->velocity().y, c.expectVy, 1e-4f) << "a force lasts one step only";
  }
}

TEST_F(Bodies, ConstraintsFreezeAxes) {
  Object* o = world.CreateObject("hero");
  o->transform.localPosition = {0, 5, 0};
  o->AddComponent<CapsuleCollider>();
  Rigidbody* rb = Body(o, false, false);
  rb->constraints = kFreezeRotation | kFreezePositionZ;
  Steps(1);
  rb->SetAngularVelocity({3, 4, 5});
  rb->AddForce({2, 0, 9}, ForceMode::VelocityChange);
  EXPECT_EQ(rb->angularVelocity(), Vec3{});
  EXPECT_EQ(rb->velocity(), (Vec3{2, 0, 0}));
  Steps(10);
  EXPECT_EQ(o->transform.rotation(), Quat{});
  EXPECT_NEAR(o->transform.position().x, 0.4f, 1e-4f);
  EXPECT_EQ(o->transform.position().z, 0);

  rb->constraints = kFreezeNone;
  rb->angularDrag = 0;
  Steps(1);
  rb->SetAngularVelocity({0, 0, 2});
  Steps(10);
  EXPECT_NEAR(o->transform.rotation().EulerAngles().z, 0.4f * kRad2Deg, 0.1f);
}

// Code that moves a dynamic body's transform places the body there; its velocity stays.
TEST_F(Bodies, MovingTheTransformTeleportsAndKeepsVelocity) {
  Object* o = world.CreateObject("body");
  o->AddComponent<BoxCollider>();
  Rigidbody* rb = Body(o, false, false);
  rb->SetVelocity({5, 0, 0});
  Steps(1);
  EXPECT_NEAR(o->transform.position().x, 0.1f, 1e-5f);
  o->transform.localPosition = {0, 20, 3};
  EXPECT_NEAR(rb->position().x, 0.1f, 1e-5f);  // the simulated pose until the next step
  Steps(1);
  EXPECT_NEAR(o->transform.position().x, 0.1f, 1e-5f);
  EXPECT_NEAR(o->transform.position().y, 20, 1e-5f);
  EXPECT_NEAR(rb->velocity().x, 5, 1e-4f);
  EXPECT_EQ(rb->position(), o->transform.position());
}

// Kinematic bodies take their pose from the transform every step, also under a parent.
TEST_F(Bodies, KinematicBodiesFollowTheirTransform) {
  Object* rig = world.CreateObject("rig");
  Object* lift = Box("lift", {0, 1, 0}, {2, 0.5f, 2}, rig);
  Rigidbody* rb = Body(lift, true);
  for (int i = 1; i <= 20; ++i) {
    rig->transform.localPosition = {0, 0, -0.5f * i};
    Steps(1);
    EXPECT_EQ(rb->position(), lift->transform.position());
  }
  EXPECT_NEAR(rb->velocity().z, -25, 0.1f);  // 0.5 per 0.02 s step, smoothed
  // A move beyond the teleport distance is a placement, not a motion.
  rig->transform.localPosition = {0, 0, -500};
  Steps(1);
  EXPECT_EQ(rb->velocity(), Vec3{});
}

// Colliders on children make one body; scale comes from the lossy scale.
TEST_F(Bodies, ChildCollidersFormOneScaledBody) {
  Object* hero = world.CreateObject("hero");
  hero->transform.localPosition = {0, 3, 0};
  Rigidbody* rb = Body(hero);
  rb->constraints = kFreezeRotation;
  Object* shape = world.CreateObject("myCollider", hero);
  shape->transform.localPosition = {0, 0.5f, 0};
  shape->transform.localScale = {1, 2, 1};
  shape->AddComponent<BoxCollider>();  // 1 x 2 x 1 in the world, bottom at the hero's y - 0.5
  Box("ground", {0, -0.5f, 0}, {10, 1, 10});
  EXPECT_EQ(shape->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
  Steps(100);
  EXPECT_NEAR(hero->transform.position().y, 0.5f, 0.02f);
  Bounds b = shape->GetComponent<BoxCollider>()->bounds();
  EXPECT_NEAR(b.extents.y, 1.0f, 1e-5f);
  EXPECT_NEAR(b.min().y, 0.0f, 0.02f);

  // Ducking: the shape holder shrinks at runtime and the body follows the new shape.
  shape->transform.localScale.y = 1;
  shape->transform.localPosition.y = 0.25f;
  Steps(50);
  EXPECT_NEAR(shape->GetComponent<BoxCollider>()->bounds().min().y, 0.0f, 0.02f);
  EXPECT_NEAR(hero->transform.position().y, 0.25f, 0.02f);
}

// Switching a body between kinematic and dynamic: a climb that ignores scenery,
// then gravity and contacts again.
TEST_F(Bodies, KinematicClimbThenDynamicFall) {
  Object* hero = Box("hero", {0, 0.5f, 0}, {1, 1, 1});
  Rigidbody* rb = Body(hero);
  auto* seen = Watch(hero);
  Box("ground", {0, -0.5f, 0}, {10, 1, 10});
  Box("barrier", {0, 6, 0}, {3, 1, 3});
  Steps(5);
  EXPECT_EQ(seen->enters, 1);
  rb->isKinematic = true;
  for (int i = 0; i < 40; ++i) {  // straight up through the barrier
    hero->transform.Translate({0, 0.25f, 0});
    Steps(1);
  }
  EXPECT_NEAR(hero->transform.position().y, 10.5f, 1e-4f);
  EXPECT_EQ(seen->enters, 1) << "a kinematic body touches no scenery";
  EXPECT_EQ(seen->exits, 1);
  rb->isKinematic = false;
  Steps(1);
  EXPECT_EQ(rb->velocity().z, 0);
  rb->AddForce({0, -7, 0}, ForceMode::VelocityChange);
  Steps(40);
  EXPECT_NEAR(hero->transform.position().y, 7.0f, 0.02f);  // lands on the barrier's top
  EXPECT_EQ(seen->lastCollision.gameObject->name, "barrier");
}

}  // namespace
}  // namespace vg::test

namespace vg::test {
namespace {

// With interpolation the drawn pose lies between the last two steps, while game code
// in its per-frame calls always reads the simulated pose.
TEST_F(Bodies, InterpolationSmoothsDrawingOnly) {
  struct Reader : Component {
    Rigidbody* rb = nullptr;
    int mismatches = 0, reads = 0;
    void Update() override {
      ++reads;
      if (!(transform().position() == rb->position())) ++mismatches;
    }
  };
  Object* o = world.CreateObject("body");
  o->AddComponent<SphereCollider>();
  Rigidbody* rb = Body(o, false, false);
  rb->interpolation = RigidbodyInterpolation::Interpolate;
  auto* reader = o->AddComponent<Reader>();
  reader->rb = rb;
  rb->SetVelocity({3, 0, 0});
  int between = 0;
  for (int i = 0; i < 60; ++i) {
    world.Step(1.0f / 60);
    float drawn = o->transform.position().x, simulated = rb->position().x;
    EXPECT_LE(drawn, simulated + 1e-6f);
    EXPECT_GE(drawn, simulated - 3 * 0.02f - 1e-5f);
    if (drawn < simulated - 1e-4f) ++between;
  }
  EXPECT_GT(between, 30);
  EXPECT_EQ(reader->mismatches, 0);
  EXPECT_EQ(reader->reads, 60);

  // Moving the transform from code still places the body.
  world.Step(1.0f / 60);
  o->transform.SetPosition({0, 5, 0});
  Steps(1);
  EXPECT_NEAR(rb->position().y, 5, 1e-5f);
  EXPECT_NEAR(rb->position().x, 3 * 0.02f, 1e-4f);
}

}  // namespace
}  // namespace vg::test

namespace vg::test {
namespace {

// A transform that is not a number anywhere keeps its collider at its last good pose
// and the rest of the world working.
TEST_F(Bodies, BrokenTransformsAreContained) {
  Box("ground", {0, -0.5f, 0}, {10, 1, 10});
  Object* wall = Box("wall", {3, 1, 0}, {1, 2, 1});
  Object* box = Box("box", {0, 2, 0}, {1, 1, 1});
  Rigidbody* rb = Body(box);
  Steps(2);
  wall->transform.localPosition.x = NAN;
  Object* late = Box("late", {NAN, 0, 0}, {1, 1, 1});
  late->GetComponent<BoxCollider>()->size = {INFINITY, 1, 1};
  Steps(60);
  EXPECT_NEAR(box->transform.position().y, 0.5f, 0.02f);
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast({3, 5, 0}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 2, 1e-4f);  // the wall where it last was
  box->transform.localPosition.y = NAN;
  rb->AddForce({NAN, 0, 0}, ForceMode::VelocityChange);
  Steps(5);
  EXPECT_TRUE(std::isfinite(rb->position().y));
  EXPECT_TRUE(std::isfinite(rb->velocity().x));
}

}  // namespace
}  // namespace vg::test

namespace vg::test {
namespace {

// Track pieces hidden and shown again beside a box that runs back and forth, hops and
// passes through a trigger: once every kind of contact has happened, Bullet's blocks all come
// back from the pool and the system allocator is asked for nothing more.
TEST_F(Bodies, RecycledCollidersAndContactsReuseBulletsMemory) {
  Box("floor", {0, -0.5f, 0}, {6, 1, 80});
  std::vector<Object*> pieces;
  for (int i = 0; i < 16; ++i) pieces.push_back(Box("piece", {i % 2 ? 4.0f : -4.0f, 1, i * 4.0f - 30}, {1, 2, 3}));
  Object* gate = Box("gate", {0, 1, 0}, {6, 2, 1});
  gate->GetComponent<BoxCollider>()->isTrigger = true;
  Object* box = Box("box", {0, 0.5f, -10}, {1, 1, 1});
  Rigidbody* rb = Body(box);
  ContactLog* seen = Watch(box);
  int step = 0;
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i, ++step) {
      const float vz = (step / 100) % 2 == 0 ? 6.0f : -6.0f;
      const float vy = step % 50 == 0 ? 4.0f : rb->velocity().y;  // a hop now and then
      rb->SetVelocity({0, vy, vz});
      pieces[static_cast<size_t>(step % 16)]->SetActive(step % 32 >= 16);
      Steps(1);
    }
  };
  run(400);
  ASSERT_GT(seen->triggerEnters, 1);
  ASSERT_GT(seen->enters, 1);
  const uint64_t taken = detail::BulletPoolCounts().fromSystem;
  const uint64_t reusedBefore = detail::BulletPoolCounts().reused;
  run(800);
  EXPECT_EQ(detail::BulletPoolCounts().fromSystem, taken);
  EXPECT_GT(detail::BulletPoolCounts().reused, reusedBefore) << "the pieces did come and go";
  EXPECT_NEAR(box->transform.position().x, 0, 0.1f) << "still on the floor";
  EXPECT_GT(box->transform.position().y, 0.4f);
}

}  // namespace
}  // namespace vg::test
