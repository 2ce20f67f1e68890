// Counts every allocation of the program, to show that a steady-state
// processing cycle allocates nothing.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ruvo/Signals.h"
#include "tests/support/EffectLikeGraph.h"

namespace
{
  std::atomic<long> allocations = 0;

  /// Every filter of the graph, for what a host's activation does to all
  /// (an array: the list itself must not allocate).
  std::array<Ruvo::BaseFilter*, 7> filters_of(RuvoTest::EffectLikeGraph& g)
  {
    return {&g.source, &g.power, &g.envelopes, &g.difference, &g.gain_curve, &g.gain, &g.sink};
  }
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

TEST(SizedAhead, NoBlockUpToTheSizedLengthAllocatesAfterActivation)
{
  // What an activation does between blocks, counted with the blocks that
  // follow: the graph was sized for 4096 before, and has run or not.
  using Graph = RuvoTest::EffectLikeGraph;
  struct Case
  {
    const char* name;
    std::int64_t warm_up;  // a block before counting starts, 0: none
    std::function<void(Graph&)> activation;
    std::vector<std::int64_t> blocks;
  };
  const auto reinitialize_all = [](Graph& g)
  {
    for(Ruvo::BaseFilter* f : filters_of(g))
    {
      f->reinitialize();
    }
  };
  const auto change_rate = [](Graph& g)
  {
    for(Ruvo::BaseFilter* f : filters_of(g))
    {
      f->set_input_sampling_rate(48000);
      f->set_output_sampling_rate(48000);
    }
  };
  const Case cases[] = {
      {"first blocks, growing to the sized length", 0, [](Graph&) {}, {1, 32, 1000, 4096, 7}},
      {"reinitialize after small blocks", 64, reinitialize_all, {4096, 32, 4096}},
      {"rate change after small blocks", 64, change_rate, {4096, 1, 4096}},
      {"direct mode, as during a table rebuild", 0, [](Graph& g) { g.hold_direct_mode(true); }, {4096, 512}},
  };
  const RuvoTest::Signal input = RuvoTest::noise(4096, 13);
  RuvoTest::Signal output(4096);
  for(const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Graph graph;
    graph.sink.set_max_block_size(4096);
    if(c.warm_up > 0)
    {
      graph.process(input.data(), output.data(), c.warm_up);
    }
    const long before = allocations.load();
    c.activation(graph);
    for(std::int64_t size : c.blocks)
    {
      graph.process(input.data(), output.data(), size);
    }
    EXPECT_EQ(allocations.load() - before, 0);
    graph.hold_direct_mode(false);
  }
}
