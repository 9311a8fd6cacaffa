// Kept out of the fixture's header: the physics and render headers both name a vg::Bounds.
#include "engine/physics/physics.h"
#include "online_fixture.h"

namespace velgrim {

void AddPhysics(vg::World& world) { world.AddSubsystem<vg::PhysicsWorld>(); }

}  // namespace velgrim
