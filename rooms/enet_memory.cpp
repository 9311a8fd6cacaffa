#include "rooms/enet_memory.h"

#include <enet/enet.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace velgrim::rooms {

namespace {

// Blocks of 64 bytes to 64 kB in powers of two; bigger ones come from the heap each time. A
// block's class sits in a header in front of it, which keeps the block 16-byte aligned.
constexpr int kClasses = 11;
constexpr size_t kSmallest = 64;
constexpr size_t kHeader = 16;
constexpr unsigned char kUnpooled = 0xff;

struct FreeBlock {
  FreeBlock* next;
};

// Per thread, so no locks: a block freed on another thread joins that thread's list.
thread_local FreeBlock* t_free[kClasses] = {};
std::atomic<uint64_t> g_requests{0};
std::atomic<uint64_t> g_fromHeap{0};

int ClassOf(size_t size) {
  size_t block = kSmallest;
  for (int c = 0; c < kClasses; ++c, block *= 2)
    if (size <= block) return c;
  return -1;
}

void* PooledMalloc(size_t size) {
  g_requests.fetch_add(1, std::memory_order_relaxed);
  const int c = ClassOf(size);
  unsigned char* raw;
  if (c >= 0 && t_free[c]) {
    FreeBlock* b = t_free[c];
    t_free[c] = b->next;
    raw = reinterpret_cast<unsigned char*>(b) - kHeader;
  } else {
    g_fromHeap.fetch_add(1, std::memory_order_relaxed);
    raw = static_cast<unsigned char*>(std::malloc(kHeader + (c >= 0 ? kSmallest << c : size)));
    if (!raw) return nullptr;
  }
  raw[0] = c >= 0 ? static_cast<unsigned char>(c) : kUnpooled;
  return raw + kHeader;
}

void PooledFree(void* memory) {
  if (!memory) return;
  unsigned char* raw = static_cast<unsigned char*>(memory) - kHeader;
  if (raw[0] == kUnpooled) return std::free(raw);
  auto* b = static_cast<FreeBlock*>(memory);
  b->next = t_free[raw[0]];
  t_free[raw[0]] = b;
}

}  // namespace

bool UsePooledEnetMemory() {
  ENetCallbacks callbacks{};
  callbacks.malloc = PooledMalloc;
  callbacks.free = PooledFree;
  callbacks.no_memory = std::abort;
  return enet_initialize_with_callbacks(ENET_VERSION, &callbacks) == 0;
}

EnetMemoryStats PooledEnetMemoryStats() {
  return {g_requests.load(std::memory_order_relaxed), g_fromHeap.load(std::memory_order_relaxed)};
}

}  // namespace velgrim::rooms
