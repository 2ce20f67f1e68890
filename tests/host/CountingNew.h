#pragma once
// Counts the calls of operator new on this thread while a CountAllocations
// lives. Include it in exactly one source file of a test program: it
// replaces the program's operator new and delete (a module the program
// loads resolves to them too).

#include <cstdlib>
#include <new>

namespace counting_new {
inline thread_local bool counting = false;
inline thread_local int allocations = 0;

inline void* Allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace counting_new

// None is inlined: a caller would otherwise see malloc() or free() meet a
// pointer of the other side, which the compiler takes for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size) { return counting_new::Allocate(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return counting_new::Allocate(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

class CountAllocations {
 public:
  CountAllocations() {
    counting_new::allocations = 0;
    counting_new::counting = true;
  }
  ~CountAllocations() { counting_new::counting = false; }
  CountAllocations(const CountAllocations&) = delete;
  CountAllocations& operator=(const CountAllocations&) = delete;
  int count() const { return counting_new::allocations; }
};
