#include "engine/store/sqlite_heap.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vg {
namespace {

// Classes of 16 bytes up to 256 KiB, doubling; anything larger goes straight to the system (a
// settings store never asks for that much, but a page cache of a big file might).
constexpr int kClasses = 15;
constexpr size_t kSmallest = 16;
constexpr size_t kLargest = kSmallest << (kClasses - 1);
// Keeping at most this much per class bounds what a burst can pin for the process's life.
constexpr long kKeepPerClass = 1 << 20;

// Each block starts with this header; SQLite wants 8-byte alignment, malloc gives 16.
struct alignas(16) Header {
  int sizeClass;   // -1: a large block of `bytes`
  int bytes;       // usable size
  Header* next;    // in a free list
};

struct Heap {
  std::mutex lock;
  Header* free[kClasses] = {};
  long kept[kClasses] = {};
  SqliteHeapStats stats;
};

Heap& TheHeap() {
  static Heap heap;
  return heap;
}

int ClassOf(size_t n) {
  int c = 0;
  for (size_t size = kSmallest; size < n; size <<= 1) ++c;
  return c;
}

void* Allocate(int n) {
  if (n <= 0) return nullptr;
  const auto want = static_cast<size_t>(n);
  Heap& heap = TheHeap();
  if (want > kLargest) {
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + want));
    if (!h) return nullptr;
    h->sizeClass = -1;
    h->bytes = n;
    std::lock_guard<std::mutex> guard(heap.lock);
    ++heap.stats.systemAllocations;
    return h + 1;
  }
  const int c = ClassOf(want);
  {
    std::lock_guard<std::mutex> guard(heap.lock);
    if (Header* h = heap.free[c]) {
      heap.free[c] = h->next;
      heap.kept[c] -= h->bytes;
      heap.stats.keptBytes -= h->bytes;
      ++heap.stats.reused;
      return h + 1;
    }
    ++heap.stats.systemAllocations;
  }
  const size_t bytes = kSmallest << c;
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
  if (!h) return nullptr;
  h->sizeClass = c;
  h->bytes = static_cast<int>(bytes);
  return h + 1;
}

void Release(void* p) {
  if (!p) return;
  Header* h = static_cast<Header*>(p) - 1;
  if (h->sizeClass >= 0) {
    Heap& heap = TheHeap();
    std::lock_guard<std::mutex> guard(heap.lock);
    if (heap.kept[h->sizeClass] + h->bytes <= kKeepPerClass) {
      h->next = heap.free[h->sizeClass];
      heap.free[h->sizeClass] = h;
      heap.kept[h->sizeClass] += h->bytes;
      heap.stats.keptBytes += h->bytes;
      return;
    }
  }
  std::free(h);
}

int SizeOf(void* p) { return p ? (static_cast<Header*>(p) - 1)->bytes : 0; }

void* Resize(void* p, int n) {
  if (!p) return Allocate(n);
  if (n <= SizeOf(p)) return p;
  void* q = Allocate(n);
  if (!q) return nullptr;  // SQLite keeps the old block on failure
  std::memcpy(q, p, static_cast<size_t>(SizeOf(p)));
  Release(p);
  return q;
}

int Roundup(int n) {
  if (n <= 0) return 0;
  const auto want = static_cast<size_t>(n);
  return want > kLargest ? n : static_cast<int>(kSmallest << ClassOf(want));
}

// A store's statements, records and checkpoint need a few blocks of most classes; having them
// from the start means the first saves of a run take nothing from the system either.
int Init(void*) {
  for (int c = 0; c < kClasses; ++c) {
    const size_t size = kSmallest << c;
    const int count = size <= 256 ? 32 : size <= 4096 ? 8 : size <= 65536 ? 2 : 0;
    void* blocks[32];
    for (int i = 0; i < count; ++i) blocks[i] = Allocate(static_cast<int>(size));
    for (int i = 0; i < count; ++i) Release(blocks[i]);
  }
  return SQLITE_OK;
}
void Shutdown(void*) {}

}  // namespace

bool InstallSqliteHeap() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    static const sqlite3_mem_methods methods = {Allocate, Release, Resize, SizeOf, Roundup, Init, Shutdown, nullptr};
    // Refused (SQLITE_MISUSE) once SQLite has started: it then keeps its own heap.
    installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
  });
  return installed;
}

SqliteHeapStats GetSqliteHeapStats() {
  Heap& heap = TheHeap();
  std::lock_guard<std::mutex> guard(heap.lock);
  return heap.stats;
}

}  // namespace vg
