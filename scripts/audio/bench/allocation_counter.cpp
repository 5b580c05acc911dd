#include "scripts/audio/bench/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Kept in a file of its own: where a caller is inlined beside these definitions, the compiler
// takes the free() for a mismatch with new.
namespace {
std::atomic<long> allocations{0};
}  // namespace

long allocation_count() { return allocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
