// The run camera keeping out of the scenery: how the eye passes under spans and leaves solid
// pieces by the shortest fitting way, which spans stand between it and the hero (they are
// faded), and what the view audit counts as a near plane inside scenery.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "game/runner/view_audit.h"
#include "game/runner/view_clearance.h"
#include "game/state/modules.h"
#include "game/track/track_colliders.h"

namespace velgrim {
namespace {

constexpr float kFrame = 1.0f / 60;
constexpr float kClear = 0.8f;

struct ViewWorld : ::testing::Test {
  vg::World world;
  std::vector<vg::Collider*> scratch;
  void SetUp() override {
    Modules::ResetToInitialValues();
    Modules::statusGame = StatusGame::play;
    vg::PhysicsWorld::Of(world);
  }
  // A scenery box (a unit box scaled, as the track builds them); spans carry their tag.
  vg::Object* Box(vg::Vec3 at, vg::Vec3 size, bool span = false) {
    vg::Object* o = world.CreateObject(span ? "Span" : "Piece");
    o->transform.localPosition = at;
    o->transform.localScale = size;
    if (span) AttachSpanCollider(o);
    else o->AddComponent<vg::BoxCollider>();
    return o;
  }
  // Queries see the last step's poses.
  void Settle() { world.Step(kFrame); }
};

TEST_F(ViewWorld, TheEyeKeepsOutOfTheSceneryByTheShortestFittingWay) {
  struct Case {
    const char* what;
    vg::Vec3 at, size;
    bool span;
    vg::Vec3 focus, eye;
    vg::Vec3 expected;  // within 0.01
  };
  const Case cases[] = {
      // A tunnel roof (underside at 10) over the hero and the camera: just under it.
      {"under a roof", {0, 13, 0}, {21.6f, 6, 48}, true, {0, 1, 0}, {0, 12.2f, -9.4f}, {0, 10 - kClear, -9.4f}},
      // Its face coming towards the camera, 6 in front of it: on the way down, under it in time.
      {"roof face coming", {0, 13, -3.4f + 20 + kClear}, {21.6f, 6, 40}, true, {0, 1, 0}, {0, 16, -9.4f},
       {0, 10 - kClear + 6, -9.4f}},
      // A bar the hero ducked under, sweeping between it and the camera: no reason to move.
      {"bar passing", {0, 2, -3}, {3, 0.6f, 0.3f}, false, {0, 1, 0}, {0, 6.2f, -9.4f}, {0, 6.2f, -9.4f}},
      // A train under a camera swinging across (roof at 5.5): over its top.
      {"train under", {0, 2.75f, -20}, {3, 5.5f, 40}, false, {5, 1, 0}, {1.5f, 5, -9.4f}, {1.5f, 5.5f + kClear, -9.4f}},
      // The fence beside an outer lane (12 high): back towards the track, never outside it.
      {"fence", {-8.6f, 6, 0}, {0.4f, 12, 60}, false, {-8.7f, 1, 0}, {-8.4f, 6.2f, -9.4f},
       {-8.4f + kClear, 6.2f, -9.4f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vg::Object* piece = Box(c.at, c.size, c.span);
    Settle();
    const vg::Vec3 eye = ClearView(c.focus, c.eye, kClear, 12, scratch);
    EXPECT_NEAR(eye.x, c.expected.x, 0.01f);
    EXPECT_NEAR(eye.y, c.expected.y, 0.01f);
    EXPECT_NEAR(eye.z, c.expected.z, 0.01f);
    world.DestroyImmediate(piece);
  }
}

TEST_F(ViewWorld, SpansBetweenTheEyeAndTheHeroAreFound) {
  vg::Object* roof = Box({0, 13, 10}, {21.6f, 6, 20}, true);
  Box({0, 2.75f, 10}, {3, 5.5f, 20});  // a train is no span
  Settle();
  vg::Object* found[4] = {};
  // The hero under the roof, the camera outside and above its face.
  const vg::Vec3 hidden[2] = {{0, 8, 3}, {0, 1, 3}};  // the hero's head hidden, its feet not
  EXPECT_EQ(SpansBetween({0, 18, -9}, hidden, 2, scratch, found, 4), 1);
  EXPECT_EQ(found[0], roof);
  const vg::Vec3 seen[1] = {{0, 1, 3}};
  EXPECT_EQ(SpansBetween({0, 6, -9}, seen, 1, scratch, found, 4), 0) << "a clear line under the roof";
}

TEST_F(ViewWorld, TheAuditFindsANearPlaneInsideScenery) {
  ViewAudit::NearPlane plane;
  plane.eye = {0, 6, -9.4f};
  plane.size = 0.6f;
  for (vg::Vec3& p : plane.points) p = plane.eye + vg::Vec3{0, 0, 0.5f};
  plane.points[4] = plane.eye + vg::Vec3{0.3f, 0.3f, 0.5f};
  vg::Object* train = Box({0, 2.75f, -20}, {3, 5.5f, 40});
  Settle();
  EXPECT_FALSE(ViewAudit::InScenery(plane, scratch)) << "above the train";
  plane.points[4].y = 5.4f;  // one corner dips into its roof
  EXPECT_TRUE(ViewAudit::InScenery(plane, scratch));
  world.DestroyImmediate(train);
  // A ramp counts as its wedge: above the slope is open air.
  vg::Object* ramp = world.CreateObject("Ramp");
  ramp->transform.localPosition = {0, 2.75f, 0};
  ramp->AddComponent<vg::MeshCollider>()->vertices = vg::MeshCollider::Ramp({3, 5.5f, 12});
  Settle();
  const vg::Collider& wedge = *ramp->GetComponent<vg::Collider>();
  EXPECT_TRUE(ViewAudit::Inside(wedge, {0, 4.5f, 5}));
  EXPECT_FALSE(ViewAudit::Inside(wedge, {0, 4.5f, -5})) << "over the low end of the slope";
  EXPECT_FALSE(ViewAudit::Inside(wedge, {0, 0.5f, 7})) << "past its end";
}

}  // namespace
}  // namespace velgrim
