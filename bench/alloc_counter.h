#pragma once
// Counts heap allocations of a benchmark program, to show steady-state frames make none.
// Include in exactly one source file of a program.
//
// It replaces the C allocator's entry points (malloc, calloc, realloc and the aligned forms)
// with counting ones that hand on to glibc's own, so every allocation is seen: operator new
// (libstdc++'s calls malloc), C code such as Bullet's, and every thread's. A realloc counts
// each time: it may move the block. free is passed on uncounted.
//
// Under AddressSanitizer the allocator belongs to the sanitizer; there only operator new is
// counted (the figures of such a build mean nothing anyway).
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<long> g_allocations{0};
inline long Allocations() { return g_allocations.load(std::memory_order_relaxed); }
inline void CountAllocation() { g_allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace bench

#if defined(__SANITIZE_ADDRESS__)

void* operator new(std::size_t n) {
  bench::CountAllocation();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // both sides are malloc/free here
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

#else

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);

void* malloc(std::size_t n) noexcept {
  bench::CountAllocation();
  return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  bench::CountAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t n) noexcept {
  if (n) bench::CountAllocation();
  return __libc_realloc(p, n);
}
void free(void* p) noexcept { __libc_free(p); }
void* memalign(std::size_t align, std::size_t n) noexcept {
  bench::CountAllocation();
  return __libc_memalign(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) noexcept {
  bench::CountAllocation();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) noexcept {
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return 22;  // EINVAL
  bench::CountAllocation();
  void* p = __libc_memalign(align, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void* valloc(std::size_t n) noexcept {
  bench::CountAllocation();
  return __libc_valloc(n);
}
void* pvalloc(std::size_t n) noexcept {
  bench::CountAllocation();
  return __libc_pvalloc(n);
}
}

#endif
