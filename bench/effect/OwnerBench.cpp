// What the graph's owner costs when threads meet, with each protocol: a
// set-up call while another thread runs blocks (with the asymmetric one,
// the process-wide barrier once that thread's blocks stopped locking), and
// blocks that a host hands to another thread after every block. Run both
// threads pinned to two cores (taskset -c 6,7).

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "kit/GraphOwner.h"

namespace {

using Protocol = GraphOwner::Protocol;

Protocol ProtocolOf(const benchmark::State& state) {
  return state.range(0) == 0 ? Protocol::kAsymmetric : Protocol::kLocked;
}

void BM_SetupCallWhileBlocksRun(benchmark::State& state) {
  GraphOwner owner(0, ProtocolOf(state));
  std::atomic<bool> running{true};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    while (running.load(std::memory_order_relaxed)) {
      if (owner.try_lock()) owner.unlock();
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });
  while (blocks.load() < 4 * GraphOwner::kBlocksBeforeUnlocked) std::this_thread::yield();
  for (auto _ : state) {
    owner.lock();
    owner.unlock();
  }
  running = false;
  audio.join();
  state.counters["blocks_unlocked"] = owner.BlockThread() == std::thread::id() ? 0 : 1;
}
BENCHMARK(BM_SetupCallWhileBlocksRun)->Arg(0)->Arg(1)->ArgName("locked")->Iterations(20000);

// Two threads taking turns, one block each; the time per block includes
// handing the turn over.
void BM_BlocksHandedOverEveryBlock(benchmark::State& state) {
  GraphOwner owner(0, ProtocolOf(state));
  std::atomic<int64_t> turn{0};
  std::atomic<bool> running{true};
  const auto block = [&] {
    if (owner.try_lock()) owner.unlock();
    turn.fetch_add(1, std::memory_order_release);
  };
  std::thread other([&] {
    for (int64_t mine = 1; running.load(std::memory_order_relaxed); mine += 2) {
      while (turn.load(std::memory_order_acquire) < mine)
        if (!running.load(std::memory_order_relaxed)) return;
      block();
    }
  });
  int64_t mine = 0;
  for (auto _ : state) {
    while (turn.load(std::memory_order_acquire) < mine) {
    }
    block();
    mine += 2;
  }
  running = false;
  other.join();
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_BlocksHandedOverEveryBlock)->Arg(0)->Arg(1)->ArgName("locked");

}  // namespace
