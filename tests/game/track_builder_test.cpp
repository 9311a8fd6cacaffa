// The segment trees built from the content: what the hero's probes and contacts will find.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/physics/physics.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/track_builder.h"
#include "game/track/track_layout.h"
#include "track_fixture.h"

namespace velgrim {
namespace {

using vg::Layers;
using vg::Physics;
using vg::RaycastHit;

// Builds segments from the game's own content and checks the lists kept for putting a segment back
// in place, the layers and descriptions of its parts, and what rays meet at known spots. The ray
// tests go through Segment, which steps the world and syncs transforms so that the colliders are
// there to be hit. The tests over all segments call BuildSegment directly and destroy each tree
// before building the next.
class Built : public TrackTest {
 protected:
  // The position is set before the step, so the colliders enter the physics world at their final
  // place. The code must exist in the content, because the looked-up pointer is dereferenced.
  vg::Object* Segment(const std::string& code, float z = 0) {
    vg::Object* s = BuildSegment(*world, GameTrackContent(), *GameTrackContent().Segment(code));
    s->transform.localPosition = {0, 0, z};
    world->Step(0.02f);  // colliders into the physics world
    Physics::SyncTransforms();
    return s;
  }
  // What the hero's ground probe accepts: terrain without a barrier description, or one that
  // is never cleared away.
  static bool Ground(const RaycastHit& h) {
    auto* bi = h.gameObject->GetComponent<BarrierInformation>();
    return h.gameObject->layer == Layers::kTerrain && (!bi || bi->neverDestroy);
  }
  // Casts down from y 30 and skips up to six surfaces that are not ground. Triggers are ignored,
  // so a coin above the road does not count. The -99 for no ground lies far outside the tolerances
  // of the checks.
  float GroundBelow(float x, float z) {
    RaycastHit hit;
    vg::Vec3 from{x, 30, z};
    for (int i = 0; i < 6; ++i) {
      if (!Physics::Raycast(from, {0, -1, 0}, hit, Physics::kInfinity, Physics::kAllLayers, vg::QueryTriggerInteraction::Ignore))
        return -99;
      if (Ground(hit)) return hit.point.y;
      // Starts again 0.1 below the surface just met, so that the next ray does not report the same
      // one.
      from = hit.point - vg::Vec3{0, 0.1f, 0};
    }
    return -99;
  }
};

TEST_F(Built, EveryDisplayAndInsteadIsCollectedWithItsPlace) {
  for (const auto& [code, def] : GameTrackContent().segments) {
    vg::Object* s = BuildSegment(*world, GameTrackContent(), def);
    auto* info = s->GetComponent<TerrainInformation>();
    // No world step runs in this loop, so GetStart is called by hand before the lists are read.
    info->GetStart();
    size_t displays = 0, insteads = 0;
    // A coins node stands for as many objects as its count, any other node for one. Whatever hangs
    // under other is stand-by, at any depth: a row of 5 coins with one stand-by barrier adds 5
    // displays and 1 instead.
    std::function<void(const PlacedNode&, bool)> count = [&](const PlacedNode& n, bool standBy) {
      const size_t k = n.kind == PlacedNode::Kind::coins ? static_cast<size_t>(n.count) : 1;
      (standBy ? insteads : displays) += k;
      for (auto& o : n.other) count(o, true);
    };
    for (auto& n : def.nodes) count(n, false);
    displays += def.traps.size();  // trap plates go back in place with the segment
    EXPECT_EQ(info->listDisplays.size(), displays) << code;
    EXPECT_EQ(info->listInsteads.size(), insteads) << code;
    // The two lists are matched by index, so the loop below may run only when their sizes agree.
    ASSERT_EQ(info->listOriginPointDisplays.size(), info->listDisplays.size());
    for (size_t i = 0; i < info->listDisplays.size(); ++i)
      EXPECT_EQ(info->listOriginPointDisplays[i], info->listDisplays[i]->transform.localPosition);
    EXPECT_EQ(info->codeTerrain, code);
    EXPECT_FLOAT_EQ(info->lengthTerrain, def.length);
    EXPECT_EQ(info->objectTwoSide->name, "Props");
    world->DestroyImmediate(s);
  }
}

TEST_F(Built, PartsCarryTheirDescriptionOnTheLayersTheHeroExpects) {
  for (const auto& [code, def] : GameTrackContent().segments) {
    vg::Object* s = BuildSegment(*world, GameTrackContent(), def);
    std::vector<BarrierInformation*> parts;
    s->GetComponentsInChildren(parts, true);
    for (BarrierInformation* bi : parts) {
      vg::Object* o = bi->gameObject();
      // Fences belong to the segment and not to a barrier, so they skip the parent checks below.
      // Their flags tell which side was struck.
      if (o->name == "FenceLeft" || o->name == "FenceRight") {
        EXPECT_EQ(o->layer, Layers::kBarrier);
        EXPECT_TRUE(bi->neverDestroy);
        EXPECT_TRUE(o->name == "FenceLeft" ? bi->isWallLeft : bi->isWallRight);
        continue;
      }
      ASSERT_NE(bi->parentBarrier, nullptr) << code;
      // The parent must be the ancestor that carries the controller, not just some object above
      // the part.
      EXPECT_NE(bi->parentBarrier->GetComponent<BarrierController>(), nullptr) << code << " " << o->Path();
      EXPECT_TRUE(o->IsChildOf(bi->parentBarrier));
      ASSERT_NE(o->GetComponent<vg::Collider>(), nullptr) << o->Path();
      if (o->layer == Layers::kTerrain) {
        // Ground accepts a described part only with this flag; without it GroundBelow would pass
        // through a roof and report what lies beneath.
        EXPECT_TRUE(bi->neverDestroy) << "roofs and ramps count as ground";
        EXPECT_EQ(bi->typeBarrier, TypeBarrier::neverFall);
      } else {
        EXPECT_EQ(o->layer, Layers::kBarrier);
        EXPECT_FALSE(bi->neverDestroy) << "barriers are cleared around a continuing hero";
      }
    }
    std::vector<ItemInformation*> items;
    s->GetComponentsInChildren(items, true);
    for (ItemInformation* it : items) {
      auto* trigger = it->gameObject()->GetComponent<vg::Collider>();
      ASSERT_NE(trigger, nullptr);
      // As triggers, items are also left out of the ground probe above.
      EXPECT_TRUE(trigger->isTrigger);
    }
    world->DestroyImmediate(s);
  }
}

TEST_F(Built, GroundProbeFindsRoadRoofsAndRampsAndTheTopTestReadsTheScale) {
  // D03: a two-car train with a ramp in the middle lane, from z -28.
  Segment("D03");
  EXPECT_NEAR(GroundBelow(-5, 20), 0, 1e-3f) << "the road";
  EXPECT_NEAR(GroundBelow(0, 0), 5.5f, 1e-3f) << "the train roof";
  // The ramp runs from z -28 to the train's front at -16, 12 long; z -22 is 6 along it, so the
  // height is 5.5 * 6 / 12 = 2.75.
  const float onRamp = GroundBelow(0, -22);
  EXPECT_NEAR(onRamp, 5.5f * 6.0f / 12.0f, 0.1f) << "halfway up the ramp";
  // The body part: a scaled unit box, so y + half its scale is its top (under the roof).
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 3, -40}, {0, 0, 1}, hit, 100, Layers::Bit(Layers::kBarrier) | Layers::Bit(Layers::kTerrain)));
  vg::Object* struck = hit.gameObject;
  ASSERT_NE(struck->GetComponent<BarrierInformation>(), nullptr);
  EXPECT_EQ(struck->GetComponent<BarrierInformation>()->typeBarrier, TypeBarrier::neverFall) << "the ramp's foot first";
  // The same ray with the terrain layer masked out passes through the ramp and meets the body
  // behind it.
  ASSERT_TRUE(Physics::Raycast({0, 3, -40}, {0, 0, 1}, hit, 100, Layers::Bit(Layers::kBarrier)));
  EXPECT_NEAR(hit.point.z, -16, 1e-2f) << "the front of the train, behind its ramp";
  // Adding a local scale to a world position gives the top only while the objects above the part
  // are unscaled. The result, 5.2, is 0.3 below the roof at 5.5.
  const float top = hit.gameObject->transform.position().y + hit.gameObject->transform.localScale.y * 0.5f;
  EXPECT_NEAR(top, 5.2f, 1e-3f);
}

TEST_F(Built, FencesStopASwipeOutOfTheTrack) {
  Segment("D01");
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({-5, 1, 0}, {-1, 0, 0}, hit, 10, Layers::Bit(Layers::kBarrier)));
  // A ray of length 10 from x -5 could reach -15, so a hit alone would not prove that the fence
  // stands inside the edge.
  EXPECT_LT(std::fabs(hit.point.x), 10.0f) << "met before the playfield's edge";
  EXPECT_TRUE(hit.gameObject->GetComponent<BarrierInformation>()->isWallLeft);
  // Cast at height 8, so the fence's collider has to reach at least that far up.
  ASSERT_TRUE(Physics::Raycast({5, 8, 0}, {1, 0, 0}, hit, 10, Layers::Bit(Layers::kBarrier))) << "higher than any jump";
  EXPECT_TRUE(hit.gameObject->GetComponent<BarrierInformation>()->isWallRight);
}

}  // namespace
}  // namespace velgrim
