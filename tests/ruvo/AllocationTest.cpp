// Counts every allocation of the program, to show that a steady-state
// processing cycle allocates nothing.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ruvo/Signals.h"
#include "tests/support/EffectLikeGraph.h"

namespace
{
  std::atomic<long> allocations = 0;
}

// None of these is inlined: a caller would otherwise see malloc() or free()
// meet a pointer of the other side, which the compiler takes for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size)
{
  ++allocations;
  if(void* p = std::malloc(size == 0 ? 1 : size))
  {
    return p;
  }
  throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size)
{
  return operator new(size);
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
  std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept
{
  std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
  std::free(p);
}

TEST(SteadyState, CyclesThatDoNotGrowTheBlockAllocateNothing)
{
  struct Case
  {
    const char* name;
    bool direct;
    std::vector<std::int64_t> blocks;  // after a first block of 512
  };
  const Case cases[] = {
      {"table mode, constant blocks", false, std::vector<std::int64_t>(50, 512)},
      {"table mode, smaller blocks", false, {32, 511, 1, 512, 100, 7}},
      {"direct mode, constant blocks", true, std::vector<std::int64_t>(50, 512)},
      {"direct mode, smaller blocks", true, {32, 511, 1, 512, 100, 7}},
  };
  const RuvoTest::Signal input = RuvoTest::noise(512, 11);
  RuvoTest::Signal output(512);
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    RuvoTest::EffectLikeGraph graph;
    graph.process(input.data(), output.data(), 512);
    graph.hold_direct_mode(c.direct);
    const long before = allocations.load();
    for(std::int64_t size : c.blocks)
    {
      graph.process(input.data(), output.data(), size);
    }
    EXPECT_EQ(allocations.load() - before, 0);
    graph.hold_direct_mode(false);
  }
}

TEST(SteadyState, GrowingTheBlockIsWhereStorageIsAllocated)
{
  // The counter sees the graph's own allocations.
  const RuvoTest::Signal input = RuvoTest::noise(1024, 12);
  RuvoTest::Signal output(1024);
  RuvoTest::EffectLikeGraph graph;
  graph.process(input.data(), output.data(), 512);
  const long before = allocations.load();
  graph.process(input.data(), output.data(), 1024);
  EXPECT_GT(allocations.load() - before, 0);
}
