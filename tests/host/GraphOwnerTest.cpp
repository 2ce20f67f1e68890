// The graph's owner with each protocol: blocks from one thread, from
// threads taking turns as hosts with worker pools do, and from two threads
// at once (a host's mistake), against set-up threads that wait for it. A
// plain counter that every holder increments is a data race under TSan and
// loses increments when two hold at once; a count of holders inside
// catches an overlap in any build; a missed wake-up hangs the test.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/GraphOwner.h"

namespace {

using Protocol = GraphOwner::Protocol;
constexpr int kUnlocked = GraphOwner::kBlocksBeforeUnlocked;

// What the graph stands for: touched only by a holder.
struct Graph {
  int touches = 0;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  void Touch() {
    if (inside.fetch_add(1) != 0) ++overlaps;
    ++touches;
    inside.fetch_sub(1);
  }
};

class GraphOwnerTest : public testing::TestWithParam<Protocol> {
 protected:
  GraphOwner owner{0, GetParam()};
  Graph graph;
  int setups = 0;  // under the graph

  // A real-time block: true when it had the graph.
  bool Block() {
    if (!owner.try_lock()) return false;
    graph.Touch();
    owner.unlock();
    return true;
  }
  void OfflineBlock() {
    owner.LockForBlock();
    graph.Touch();
    owner.unlock();
  }
  void SetupCall() {
    const std::lock_guard hold(owner);
    const std::lock_guard again(owner);
    graph.Touch();
    ++setups;
  }
  int Blocks(int count) {
    int had = 0;
    for (int i = 0; i < count; ++i) had += Block() ? 1 : 0;
    return had;
  }
  // This thread calls blocks (call() answers whether it had the graph)
  // while another thread's block and a set-up call come every few yields,
  // each time ending this thread's part as the block thread for a while.
  struct Race {
    int calls = 0;
    int had = 0;
  };
  template <class Call>
  Race RaceBlocks(Call call) {
    std::atomic<bool> done{false};
    std::atomic<int> calls{0}, had{0};
    const auto now_and_then = [&](auto&& what) {
      while (!done.load()) {
        what();
        for (int i = 0; i < 100; ++i) std::this_thread::yield();
      }
    };
    const auto counted_call = [&] {
      ++calls;
      had += call() ? 1 : 0;
    };
    std::thread other_block([&] { now_and_then(counted_call); });
    std::thread setup([&] { now_and_then([&] { SetupCall(); }); });
    for (int i = 0; i < 300000; ++i) counted_call();
    done = true;
    other_block.join();
    setup.join();
    return {calls.load(), had.load()};
  }
  // Every block that had the graph and every set-up call touched it alone.
  void ExpectExcluded(int blocks_had) {
    EXPECT_EQ(graph.overlaps.load(), 0);
    EXPECT_EQ(graph.touches, blocks_had + setups);
  }
};

// Runs body on a new thread and waits for it.
template <class Body>
auto OnThread(Body body) {
  decltype(body()) result{};
  std::thread([&] { result = body(); }).join();
  return result;
}

TEST_P(GraphOwnerTest, TwoThreadsCallingBlocksAtOnceNeverBothHoldItNorWithASetupThread) {
  const int first_alone = Blocks(2 * kUnlocked);  // this thread becomes the block thread
  const Race race = RaceBlocks([&] { return Block(); });
  ExpectExcluded(first_alone + race.had);
  EXPECT_EQ(first_alone, 2 * kUnlocked) << "alone, every block had it";
}

TEST_P(GraphOwnerTest, OfflineBlocksFromTwoThreadsAtOnceEachWaitAndGetIt) {
  for (int i = 0; i < 2 * kUnlocked; ++i) OfflineBlock();
  const Race race = RaceBlocks([&] {
    OfflineBlock();
    return true;
  });
  ExpectExcluded(2 * kUnlocked + race.had);
  EXPECT_EQ(race.had, race.calls);
}

// A host that hands the instance from thread to thread, one caller at a
// time, in runs of every length: one block, a few, more than it takes to
// become the block thread. Only a set-up call keeps a block from the graph.
TEST_P(GraphOwnerTest, BlocksFollowingTheHostFromThreadToThreadExcludeSetupThreads) {
  constexpr int kRuns[] = {1, 7, 1, kUnlocked + 300, 2, 1, 3 * kUnlocked, 1, 1, 50, kUnlocked + 1};
  constexpr int kThreads = 3;
  constexpr int kPasses = 4;
  std::atomic<int> turn{0};
  std::atomic<bool> done{false};
  std::atomic<int> had{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t) {
    pool.emplace_back([&, t] {
      for (int run = t; run < kPasses * static_cast<int>(std::size(kRuns)); run += kThreads) {
        while (turn.load() != run) std::this_thread::yield();
        const int blocks = kRuns[static_cast<size_t>(run) % std::size(kRuns)];
        had += Blocks(blocks);
        turn.store(run + 1);
      }
    });
  }
  std::vector<std::thread> setup;
  for (int s = 0; s < 2; ++s) {
    setup.emplace_back([&] {
      while (!done.load()) {
        SetupCall();
        std::this_thread::yield();
      }
    });
  }
  for (std::thread& t : pool) t.join();
  done = true;
  for (std::thread& t : setup) t.join();
  ExpectExcluded(had.load());
}

// A set-up caller that finds a block holding the graph sleeps until the
// block lets go, at every distance from the block's end.
TEST_P(GraphOwnerTest, ASetupCallWaitsForTheBlockInProgressAndIsWokenWhenItEnds) {
  Blocks(2 * kUnlocked);
  for (int round = 0; round < 3000; ++round) {
    ASSERT_TRUE(owner.try_lock());
    std::atomic<bool> set_up{false};
    std::thread setup([&] {
      SetupCall();
      set_up = true;
    });
    if (round == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_FALSE(set_up.load()) << "the set-up call waits while the block holds the graph";
    }
    std::atomic<int> spin{0};
    while (spin.fetch_add(1, std::memory_order_relaxed) < round % 200) {
    }
    graph.Touch();
    owner.unlock();
    setup.join();
    EXPECT_TRUE(set_up.load());
  }
  ExpectExcluded(2 * kUnlocked + 3000);
}

// Re-entry on the block thread (a block that changes a parameter while
// inactive, a set-up call made from a block) and set-up calls from the
// block thread itself between its blocks.
TEST_P(GraphOwnerTest, TheHolderReentersAndOthersAreRefusedUntilItsLastUnlock) {
  Blocks(2 * kUnlocked);
  const auto other_tries = [&] { return OnThread([&] { return Block(); }); };
  ASSERT_TRUE(owner.try_lock());
  ASSERT_TRUE(owner.try_lock());
  owner.lock();
  owner.LockForBlock();
  for (int depth = 4; depth > 0; --depth) {
    EXPECT_FALSE(other_tries()) << "held at depth " << depth;
    owner.unlock();
  }
  SetupCall();
  EXPECT_TRUE(other_tries()) << "free after the last unlock";
  ExpectExcluded(2 * kUnlocked + 1);
}

TEST_P(GraphOwnerTest, AThreadRunningBlocksInARowStopsLockingUntilAnotherThreadsBlockComes) {
  if (GetParam() == Protocol::kLocked) {
    Blocks(2 * kUnlocked);
    EXPECT_EQ(owner.BlockThread(), std::thread::id()) << "locked: every block locks";
    return;
  }
  if (owner.protocol() == Protocol::kLocked) GTEST_SKIP() << "no process-wide barrier on this system";
  enum class Where { kNone, kHere, kElsewhere };
  struct Step {
    int blocks;
    bool here;  // on this thread, or on a new one
    Where block_thread;
  };
  const Step steps[] = {
      {kUnlocked - 1, true, Where::kNone},   {1, true, Where::kHere}, {1, false, Where::kNone},
      {kUnlocked, false, Where::kElsewhere}, {1, true, Where::kNone}, {kUnlocked, true, Where::kHere},
  };
  for (const Step& step : steps) {
    std::thread::id caller = std::this_thread::get_id();
    if (step.here)
      Blocks(step.blocks);
    else
      caller = OnThread([&] {
        Blocks(step.blocks);
        return std::this_thread::get_id();
      });
    const std::thread::id expected = step.block_thread == Where::kNone ? std::thread::id() : caller;
    EXPECT_EQ(owner.BlockThread(), expected) << "after " << step.blocks << " blocks";
  }
  // Set-up calls, from here and from elsewhere, leave the part where it is.
  SetupCall();
  OnThread([&] {
    SetupCall();
    return 0;
  });
  EXPECT_EQ(owner.BlockThread(), std::this_thread::get_id());
  ExpectExcluded(3 * kUnlocked + 2);
}

INSTANTIATE_TEST_SUITE_P(Protocols, GraphOwnerTest, testing::Values(Protocol::kAsymmetric, Protocol::kLocked),
                         [](const testing::TestParamInfo<Protocol>& info) {
                           return info.param == Protocol::kAsymmetric ? "Asymmetric" : "Locked";
                         });

}  // namespace
