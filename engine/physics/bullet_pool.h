#pragma once
// Bullet's heap blocks come from free lists by size class, so a world in steady state makes
// no heap allocation: a collider that leaves the world and comes back, a contact manifold, a
// pair cache that grows and shrinks all reuse blocks that an earlier step gave back.
//
// Installed for the whole process before the first Bullet object is made (PhysicsImpl does
// it first thing); blocks are kept for the process's life, so memory stays at Bullet's peak.
#include <cstddef>
#include <cstdint>

namespace vg::detail {

void UseBulletPool();
// count free blocks for objects of size bytes, and a few of every small size: called as
// colliders are made (at load) with room for the broadphase entries of all of them.
void ReserveBulletBlocks(size_t size, size_t count);

struct BulletPoolStats {
  uint64_t fromSystem = 0;  // blocks the pool had to take from malloc
  uint64_t reused = 0;      // requests served from a free list
};
BulletPoolStats BulletPoolCounts();

}  // namespace vg::detail
