#include "engine/physics/bullet_pool.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstddef>
#include <cstdlib>
#include <mutex>

namespace vg::detail {
namespace {

// Every block carries this header just before the memory Bullet gets.
struct alignas(16) Header {
  uint32_t magic;
  uint32_t sizeClass;  // index into the free lists, or kSystem
  uint32_t offset;     // from the start of the system block to the memory Bullet gets
  uint32_t unused;
};
static_assert(sizeof(Header) == 16);

constexpr uint32_t kMagic = 0x56475042;  // "VGPB"
constexpr uint32_t kSystem = ~0u;        // too big or too strictly aligned: straight to malloc
constexpr int kMinShift = 5;             // 32-byte blocks, header included
constexpr int kMaxShift = 20;            // 1 MiB
constexpr int kClasses = kMaxShift - kMinShift + 1;
// Classes up to this size keep a few free blocks in stock, topped up while colliders are made
// (at load): the solver's and the pair cache's arrays grow through them at a world's first
// contacts, which come during play.
constexpr int kStockShift = 14;  // 16 KiB
constexpr size_t kStockBlocks = 8;

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  std::mutex lock;
  FreeBlock* free[kClasses] = {};
  size_t freeCount[kClasses] = {};
  BulletPoolStats stats;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never destroyed: Bullet objects may outlive static teardown
  return *pool;
}

int ClassFor(size_t total) {
  int shift = kMinShift;
  while (shift <= kMaxShift && (size_t{1} << shift) < total) ++shift;
  return shift <= kMaxShift ? shift - kMinShift : -1;
}

size_t ClassBytes(int cls) { return size_t{1} << (cls + kMinShift); }

void PushFree(Pool& pool, int cls, char* block) {
  auto* f = reinterpret_cast<FreeBlock*>(block + sizeof(Header));
  f->next = pool.free[cls];
  pool.free[cls] = f;
  ++pool.freeCount[cls];
}

// Makes blocks of a class until count of them are free (the caller holds the lock).
void Stock(Pool& pool, int cls, size_t count) {
  while (pool.freeCount[cls] < count) {
    char* block = static_cast<char*>(std::aligned_alloc(16, ClassBytes(cls)));
    if (!block) return;
    ++pool.stats.fromSystem;
    PushFree(pool, cls, block);
  }
}

void* Allocate(size_t size, int alignment) {
  Pool& pool = ThePool();
  const size_t align = alignment > 16 ? static_cast<size_t>(alignment) : 16;
  const int cls = align == 16 ? ClassFor(size + sizeof(Header)) : -1;
  if (cls < 0) {
    // The header sits in the alignment's first bytes before the memory handed out.
    const size_t offset = align;
    char* raw = static_cast<char*>(std::aligned_alloc(align, (offset + size + align - 1) / align * align));
    if (!raw) return nullptr;
    {
      std::lock_guard<std::mutex> g(pool.lock);
      ++pool.stats.fromSystem;
    }
    char* user = raw + offset;
    *reinterpret_cast<Header*>(user - sizeof(Header)) = {kMagic, kSystem, static_cast<uint32_t>(offset), 0};
    return user;
  }
  char* block = nullptr;
  {
    std::lock_guard<std::mutex> g(pool.lock);
    if (FreeBlock* f = pool.free[cls]) {
      pool.free[cls] = f->next;
      --pool.freeCount[cls];
      block = reinterpret_cast<char*>(f) - sizeof(Header);
      ++pool.stats.reused;
    } else {
      ++pool.stats.fromSystem;
    }
  }
  if (!block) {
    block = static_cast<char*>(std::aligned_alloc(16, ClassBytes(cls)));
    if (!block) return nullptr;
  }
  *reinterpret_cast<Header*>(block) = {kMagic, static_cast<uint32_t>(cls), sizeof(Header), 0};
  return block + sizeof(Header);
}

void Release(void* p) {
  if (!p) return;
  char* user = static_cast<char*>(p);
  const Header h = *reinterpret_cast<Header*>(user - sizeof(Header));
  if (h.magic != kMagic) return;  // not ours: nothing can be done safely with it
  if (h.sizeClass == kSystem) {
    std::free(user - h.offset);
    return;
  }
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> g(pool.lock);
  PushFree(pool, static_cast<int>(h.sizeClass), user - sizeof(Header));
}

}  // namespace

void UseBulletPool() {
  static std::once_flag once;
  std::call_once(once, [] { btAlignedAllocSetCustomAligned(Allocate, Release); });
}

void ReserveBulletBlocks(size_t size, size_t count) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> g(pool.lock);
  for (int shift = kMinShift; shift <= kStockShift; ++shift) Stock(pool, shift - kMinShift, kStockBlocks);
  const int cls = ClassFor(size + sizeof(Header));
  if (cls >= 0) Stock(pool, cls, count);
}

BulletPoolStats BulletPoolCounts() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> g(pool.lock);
  return pool.stats;
}

}  // namespace vg::detail
