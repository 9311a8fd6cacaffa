// Ray casts, sphere overlaps, bounds and layer names.
#include <algorithm>
#include <cmath>

#include "physics_helpers.h"

namespace vg::test {
namespace {

using Queries = PhysicsScene;

TEST(Layers, NamesAndMasks) {
  EXPECT_EQ(Layers::NameToLayer("Default"), 0);
  for (const char* name : {"ZPL-Terrain", "ZPL-Barrier", "ZPL-Hero", "ZPL-Night"}) {
    int l = Layers::NameToLayer(name);
    ASSERT_GT(l, 0) << name;
    EXPECT_EQ(Layers::LayerToName(l), name);
  }
  EXPECT_EQ(Layers::NameToLayer("zpl-terrain"), -1);
  EXPECT_EQ(Layers::NameToLayer(""), -1);
  EXPECT_EQ(Layers::LayerToName(31), "");
  EXPECT_EQ(Layers::LayerToName(32), "");
  EXPECT_EQ(Layers::LayerToName(-1), "");
  EXPECT_EQ(Layers::GetMask({"ZPL-Terrain", "nothing", "ZPL-Hero"}),
            (1 << Layers::kTerrain) | (1 << Layers::kHero));
  Layers::Define(20, "Scratch");
  EXPECT_EQ(Layers::NameToLayer("Scratch"), 20);
  Layers::Define(20, "");
  EXPECT_EQ(Layers::NameToLayer("Scratch"), -1);
}

// A barrier in front of the terrain: the mask decides which one the ray reports.
TEST_F(Queries, RayLayerMaskSkipsOtherLayers) {
  Box("barrier", {0, 2, 0}, {2, 1, 2}, nullptr, Layers::kBarrier);
  Box("terrain", {0, -0.5f, 0}, {10, 1, 10}, nullptr, Layers::kTerrain);
  Physics::SyncTransforms();
  struct Case {
    int mask;
    const char* hit;  // null: no hit
    float distance;
  };
  const Case cases[] = {
      {Physics::kAllLayers, "barrier", 7.5f},
      {Layers::Bit(Layers::kTerrain), "terrain", 10},
      {Layers::Bit(Layers::kBarrier), "barrier", 7.5f},
      {Layers::Bit(Layers::kDefault) | Layers::Bit(Layers::kHero), nullptr, 0},
      {0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    RaycastHit hit;
    bool any = Physics::Raycast({0, 10, 0}, {0, -1, 0}, Physics::kInfinity, c.mask, &hit);
    ASSERT_EQ(any, c.hit != nullptr);
    if (!any) continue;
    EXPECT_EQ(hit.gameObject->name, c.hit);
    EXPECT_FLOAT_EQ(hit.distance, c.distance);
    EXPECT_EQ(hit.normal, (Vec3{0, 1, 0}));
    EXPECT_EQ(hit.rigidbody, nullptr);
  }
}

// Length, starting inside, triggers and the all-hits order.
TEST_F(Queries, RayLengthInsideStartTriggersAndAllHits) {
  Box("top", {0, 3, 0}, {4, 1, 4});
  Box("ground", {0, -0.5f, 0}, {10, 1, 10});
  Object* coin = world.CreateObject("coin");
  coin->transform.localPosition = {0, 5, 0};
  coin->AddComponent<SphereCollider>()->isTrigger = true;

  Physics::SyncTransforms();  // fields set after the components were enabled
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 4.49f));  // coin top at 5.5
  EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 4.51f));
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 4.51f, Physics::kAllLayers, nullptr,
                                QueryTriggerInteraction::Ignore));
  Physics::SetQueriesHitTriggers(false);
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 4.51f));
  EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, 4.51f, Physics::kAllLayers, nullptr,
                               QueryTriggerInteraction::Collide));
  Physics::SetQueriesHitTriggers(true);

  // The ground search: restarting 0.1 below a hit starts inside that collider,
  // which the next ray doesn't report, so it finds what lies beneath.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, Physics::kInfinity, Physics::kAllLayers,
                               QueryTriggerInteraction::Ignore));
  EXPECT_EQ(hit.gameObject->name, "top");
  ASSERT_TRUE(Physics::Raycast(hit.point - Vec3{0, 0.1f, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject->name, "ground");
  EXPECT_NEAR(hit.distance, 3.4f, 1e-4f);  // from 0.1 under the top's face down to the ground

  std::vector<RaycastHit> all = Physics::RaycastAll({0, 10, 0}, {0, -1, 0});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].gameObject, coin);
  EXPECT_EQ(all[1].gameObject->name, "top");
  EXPECT_EQ(all[2].gameObject->name, "ground");
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                             [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; }));

  // Bad input gets nothing.
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 0, 0}));
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, -1));
  EXPECT_FALSE(Physics::Raycast({0, NAN, 0}, {0, -1, 0}));
  // Rays far from everything, and from far away, still work.
  EXPECT_FALSE(Physics::Raycast({100, 10, 0}, {0, -1, 0}));
  ASSERT_TRUE(Physics::Raycast({0, 1e6f, 0}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 5.5f, 0.1f);
}

// Each shape answers a ray with the right point and normal, also rotated and scaled.
TEST_F(Queries, RayHitsEveryShapeExactly) {
  struct Case {
    const char* name;
    Vec3 origin, dir;
    Vec3 point, normal;
  };
  Object* box = Box("box", {0, 0, 0}, {2, 2, 2});
  box->transform.SetEulerAngles({0, 0, 45});  // a diamond seen from above
  Object* ball = world.CreateObject("ball");
  ball->transform.localPosition = {10, 0, 0};
  ball->transform.localScale = {2, 1, 1};
  ball->AddComponent<SphereCollider>()->radius = 1;  // radius 2 by the largest scale
  Object* pill = world.CreateObject("pill");
  pill->transform.localPosition = {20, 0, 0};
  auto* cap = pill->AddComponent<CapsuleCollider>();
  cap->axis = 0;  // along x, end to end 19 .. 21, cap centres at 19.5 and 20.5
  Object* ramp = world.CreateObject("ramp");
  ramp->transform.localPosition = {30, 0, 0};
  ramp->AddComponent<MeshCollider>()->vertices = MeshCollider::Ramp({2, 2, 2});  // rises along +z
  Physics::SyncTransforms();
  const float r2 = std::sqrt(2.0f);
  const Case cases[] = {
      {"box", {0.3f, 5, 0}, {0, -1, 0}, {0.3f, r2 - 0.3f, 0}, {1 / r2, 1 / r2, 0}},
      {"box", {-5, 0.5f, 0}, {1, 0, 0}, {-r2 + 0.5f, 0.5f, 0}, {-1 / r2, 1 / r2, 0}},
      {"ball", {10, 5, 0}, {0, -1, 0}, {10, 2, 0}, {0, 1, 0}},
      {"ball", {15, 0, 0}, {-1, 0, 0}, {12, 0, 0}, {1, 0, 0}},
      {"pill", {25, 0, 0}, {-1, 0, 0}, {21, 0, 0}, {1, 0, 0}},
      {"pill", {20.5f, 5, 0}, {0, -1, 0}, {20.5f, 0.5f, 0}, {0, 1, 0}},
      {"pill", {20.75f, 5, 0}, {0, -1, 0}, {20.75f, std::sqrt(0.25f - 0.0625f), 0}, {0.5f, 0.8660254f, 0}},
      {"ramp", {30, 5, 0}, {0, -1, 0}, {30, 0, 0}, {0, 1 / r2, -1 / r2}},
      {"ramp", {30, 0, 5}, {0, 0, -1}, {30, 0, 1}, {0, 0, 1}},  // its high end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " from " << c.origin.x << "," << c.origin.y << "," << c.origin.z);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(c.origin, c.dir, hit));
    EXPECT_EQ(hit.gameObject->name, c.name);
    EXPECT_NEAR(hit.point.x, c.point.x, 1e-4f);
    EXPECT_NEAR(hit.point.y, c.point.y, 1e-4f);
    EXPECT_NEAR(hit.point.z, c.point.z, 1e-4f);
    EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f);
    EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f);
    EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4f);
    EXPECT_NEAR(hit.distance, Distance(c.origin, c.point), 1e-4f);
  }
}

// The sphere reports exactly the colliders it touches, not those whose boxes it touches.
TEST_F(Queries, SphereOverlapIsExact) {
  Box("near", {2.9f, 0, 0}, {1, 1, 1});        // face at 2.4: inside radius 2.5
  Box("far", {-3.1f, 0, 0}, {1, 1, 1});        // face at -2.6: outside
  Object* corner = Box("corner", {2.2f, 2.2f, 0}, {1, 1, 1});  // nearest corner 2.4 away
  (void)corner;
  Object* tilted = Box("tilted", {0, -2.6f - 0.5f * std::sqrt(2.0f) + 0.5f, 0}, {1, 1, 1});
  tilted->transform.SetEulerAngles({0, 0, 45});  // its top edge at y = -2.1
  Object* ball = world.CreateObject("ball");
  ball->transform.localPosition = {0, 0, 3.4f};
  ball->AddComponent<SphereCollider>()->radius = 1;  // 0.1 inside
  Object* pill = world.CreateObject("pill");
  pill->transform.localPosition = {0, 0, -3};
  pill->AddComponent<CapsuleCollider>()->axis = 2;  // z from -4 to -2
  Object* ramp = world.CreateObject("ramp");
  ramp->transform.localPosition = {0, 4, 0};
  ramp->AddComponent<MeshCollider>()->vertices = MeshCollider::Ramp({2, 2, 2});  // base at y = 3
  Object* trigger = Box("trigger", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
  trigger->GetComponent<BoxCollider>()->isTrigger = true;

  Physics::SyncTransforms();
  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> n;
    for (Collider* c : cs) n.push_back(c->gameObject()->name);
    std::sort(n.begin(), n.end());
    return n;
  };
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.5f)),
            (std::vector<std::string>{"ball", "corner", "near", "pill", "tilted", "trigger"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.05f, Physics::kAllLayers, QueryTriggerInteraction::Ignore)),
            (std::vector<std::string>{"pill"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.0f, Physics::kAllLayers, QueryTriggerInteraction::Ignore)),
            (std::vector<std::string>{"pill"}));  // touching counts
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1.99f, Physics::kAllLayers, QueryTriggerInteraction::Ignore)),
            (std::vector<std::string>{}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 2.9f, 0}, 0.0f)), (std::vector<std::string>{}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 3.1f, -0.5f}, 0.0f)), (std::vector<std::string>{"ramp"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 4.5f, -0.5f}, 0.3f)), (std::vector<std::string>{}));  // above the slope
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, -1).empty());
  std::vector<Collider*> reused;
  reused.reserve(16);
  Physics::OverlapSphere({0, 0, 0}, 2.5f, Layers::Bit(0), reused);
  EXPECT_EQ(reused.size(), 6u);
  EXPECT_TRUE(std::is_sorted(reused.begin(), reused.end(),
                             [](Collider* a, Collider* b) { return a->physicsId() < b->physicsId(); }));
}

// Bounds follow the transform at once, rotated and scaled, without a step.
TEST_F(Queries, BoundsFollowTheTransform) {
  Object* parent = world.CreateObject("parent");
  parent->transform.localScale = {2, 2, 2};
  Object* o = Box("o", {1, 0, 0}, {1, 2, 1}, parent);
  o->transform.SetEulerAngles({0, 0, 90});
  auto* box = o->GetComponent<BoxCollider>();
  box->center = {0, 0.5f, 0};
  Bounds b = box->bounds();
  EXPECT_NEAR(b.center.x, 1.0f, 1e-5f);  // (2, 0) + rotated centre (-1, 0)
  EXPECT_NEAR(b.center.y, 0.0f, 1e-5f);
  EXPECT_NEAR(b.extents.x, 2.0f, 1e-5f);
  EXPECT_NEAR(b.extents.y, 1.0f, 1e-5f);
  EXPECT_TRUE(b.Contains({2.9f, 0.9f, 0}));
  EXPECT_TRUE(b.Contains(b.max()));
  EXPECT_FALSE(b.Contains({3.1f, 0, 0}));
  parent->transform.localPosition = {0, 10, 0};
  EXPECT_NEAR(box->bounds().center.y, 10.0f, 1e-5f);
}

}  // namespace
}  // namespace vg::test
