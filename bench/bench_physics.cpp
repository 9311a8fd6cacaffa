// Cost of one 0.02 s physics step on a track: 300 active boxes moved every step (ten
// segments of 30), one dynamic hero standing on them, and optionally 3,000 more boxes
// in hidden pooled segments. Segments that pass the hero jump to the far end, as the
// terrain chain recycles them.
//
// Arguments: boxes are scenery colliders (0) or kinematic bodies (1); hidden boxes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics.h"

#include "alloc_counter.h"

namespace {

using namespace vg;

struct Track {
  World world;
  PhysicsWorld* physics = world.AddSubsystem<PhysicsWorld>();
  std::vector<Object*> segments;
  Object* hero = nullptr;

  Object* Segment(Object* parent, float z, bool bodies) {
    Object* seg = world.CreateObject("segment", parent);
    seg->transform.localPosition = {0, 0, z};
    for (int i = 0; i < 30; ++i) {
      Object* part = world.CreateObject("part", seg);
      part->layer = Layers::kTerrain;
      if (i < 3) {  // the ground of the three lanes
        part->transform.localPosition = {float(i - 1) * 5, -0.5f, 15};
        part->AddComponent<BoxCollider>()->size = {5, 1, 30};
      } else {  // barriers and props, beside the hero's lane
        part->layer = Layers::kBarrier;
        part->transform.localPosition = {i % 2 ? 5.0f : -5.0f, 1, float(i)};
        part->AddComponent<BoxCollider>()->size = {2, 2, 0.8f};
      }
      if (bodies) part->AddComponent<Rigidbody>()->isKinematic = true;
    }
    return seg;
  }

  Track(bool bodies, int hiddenBoxes) {
    World::BuildScope scope(world);
    for (int s = 0; s < 10; ++s) segments.push_back(Segment(nullptr, 30.0f * s - 30, bodies));
    Object* pool = world.CreateObject("pool");
    for (int s = 0; s < hiddenBoxes / 30; ++s) Segment(pool, 0, bodies)->SetActive(false);
    hero = world.CreateObject("hero");
    hero->layer = Layers::kHero;
    hero->transform.localPosition = {0, 0.02f, 0};
    auto* rb = hero->AddComponent<Rigidbody>();
    rb->constraints = kFreezeRotation | kFreezePositionZ;
    Object* shape = world.CreateObject("myCollider", hero);
    shape->transform.localPosition = {0, 1, 0};
    shape->AddComponent<CapsuleCollider>();
  }

  void Step() {
    const float dt = 0.02f, speed = 30;
    for (Object* seg : segments) {
      Vec3& p = seg->transform.localPosition;
      p.z -= speed * dt;
      if (p.z < -60) p.z += 300;  // recycled to the far end
    }
    physics->PhysicsStep(world, dt);
  }
};

void BM_TrackStep(benchmark::State& state) {
  Track track(state.range(0) != 0, static_cast<int>(state.range(1)));
  for (int i = 0; i < 100; ++i) track.Step();  // settle the hero on the ground
  long before = bench::Allocations();
  long steps = 0;
  for (auto _ : state) {
    track.Step();
    ++steps;
  }
  state.counters["allocsPerStep"] = double(bench::Allocations() - before) / double(steps ? steps : 1);
  state.counters["objects"] = track.physics->collisionObjects();
  state.counters["heroY"] = track.hero->transform.position().y;
}

}  // namespace

BENCHMARK(BM_TrackStep)
    ->ArgNames({"bodies", "hidden"})
    ->Args({0, 0})
    ->Args({0, 3000})
    ->Args({1, 0})
    ->Args({1, 3000})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
