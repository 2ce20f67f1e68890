#include "kit/GraphOwner.h"

#include <algorithm>
#include <cstdlib>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// How the block thread and every other taker exclude each other.
//
// The block thread enters by storing its slot's busy flag and then, with
// only a compiler fence between, loading taken_. Any other taker takes
// taken_ with a locked exchange, runs the process-wide barrier, then loads
// the busy flags. The barrier runs a full fence on every processor running
// a thread of this process (one not running passed a fence when it was
// switched out); on the block thread it falls either before the busy store,
// and the load of taken_ after it sees the claim, or after it, and the
// claimant sees the flag. The block backs off or the claimant waits for it.
//
// Wake-ups: a claimant that finds a flag set sleeps on it; the block
// thread clears its flag, then loads taken_ and, claimed, wakes it. A
// clearing whose load came before the barrier had its store drained by the
// barrier, so the claimant's first look finds the flag clear; a clearing
// after the barrier sees the claim and wakes. The full fence before the
// wake orders the clear before the library's own look for sleepers.
//
// Which thread is the block thread changes only under taken_, and the
// entering thread looks again once it has loaded taken_: one that lost the
// part meanwhile finds the claim or the new index and backs off, clearing
// only its own flag.

namespace {

#if defined(_WIN32)
// Wine (8.0 here) answers FlushProcessWriteBuffers with an empty stub: there
// the blocks lock.
bool RegisterProcessWideBarrier() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return !(ntdll && GetProcAddress(ntdll, "wine_get_version"));
}
void ProcessWideBarrier() { FlushProcessWriteBuffers(); }
#elif defined(__linux__)
long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

// Registration is the process's and lasts; asking again per instance is a
// cheap call. One barrier is tried too: a sandbox may refuse it alone.
bool RegisterProcessWideBarrier() {
  const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
  return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
         Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
         Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}
void ProcessWideBarrier() {
  // Once registered it fails only for an unknown command; going on without
  // it would let a set-up call and a block run the graph together.
  if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) std::abort();
}
#else
bool RegisterProcessWideBarrier() { return false; }
void ProcessWideBarrier() {}
#endif

}  // namespace

GraphOwner::GraphOwner(int parameters, Protocol protocol)
    : asymmetric_(protocol == Protocol::kAsymmetric && RegisterProcessWideBarrier()),
      marks_(static_cast<size_t>(std::max(parameters, 0))) {}

std::thread::id GraphOwner::BlockThread() const {
  const int s = block_slot_.load(std::memory_order_acquire);
  return s < 0 ? std::thread::id() : slots_[static_cast<size_t>(s)].owner.load(std::memory_order_relaxed);
}

void GraphOwner::Mark(int index) {
  if (index < 0 || static_cast<size_t>(index) >= marks_.size()) return;
  marks_[static_cast<size_t>(index)].store(true, std::memory_order_release);
  any_marked_.store(true, std::memory_order_release);
}

void GraphOwner::MarkAll() {
  for (auto& mark : marks_) mark.store(true, std::memory_order_release);
  any_marked_.store(true, std::memory_order_release);
}

void GraphOwner::lock() {
  const std::thread::id me = std::this_thread::get_id();
  if (!Reenters(me)) TakeByLocking(me, true, false);
}

void GraphOwner::LockForBlock() {
  const std::thread::id me = std::this_thread::get_id();
  if (!Reenters(me) && !EnterAsBlockThread(me)) TakeByLocking(me, true, true);
}

bool GraphOwner::TakeByLocking(std::thread::id me, bool wait, bool block) {
  if (!TakeLock(wait)) return false;
  if (!KeepOutBlockThread(me, wait)) {
    ReleaseLock();
    return false;
  }
  if (block) CountBlock(me);
  Own(me, -1);
  return true;
}

bool GraphOwner::TakeLock(bool wait) {
  if (!taken_.exchange(true, std::memory_order_seq_cst)) return true;
  if (!wait) return false;
  // Counted before the next try, so an owner letting go after it finds the
  // count and wakes this thread.
  waiting_.fetch_add(1, std::memory_order_seq_cst);
  while (taken_.exchange(true, std::memory_order_seq_cst)) taken_.wait(true, std::memory_order_relaxed);
  waiting_.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

void GraphOwner::ReleaseLock() {
  // Both sequentially consistent: either this sees a waiter counted, or
  // the waiter's next try finds the graph free.
  taken_.store(false, std::memory_order_seq_cst);
  if (waiting_.load(std::memory_order_seq_cst) > 0) taken_.notify_all();
}

// With taken_ held: until no block thread's block runs, or false when that
// would mean waiting and wait is false.
bool GraphOwner::KeepOutBlockThread(std::thread::id me, bool wait) {
  const int s = block_slot_.load(std::memory_order_relaxed);
  // No block thread, or this is it (not in a block: it would hold already).
  // A thread that was the block thread before saw its part go under a
  // barrier like the one below and cannot enter any more.
  if (s < 0 || slots_[static_cast<size_t>(s)].owner.load(std::memory_order_relaxed) == me) return true;
  ProcessWideBarrier();
  for (BlockSlot& slot : slots_) {
    while (slot.busy.load(std::memory_order_acquire)) {
      if (!wait) return false;
      slot.busy.wait(true, std::memory_order_acquire);
    }
  }
  return true;
}

void GraphOwner::WakeWaiter(BlockSlot& slot) {
#if !defined(__SANITIZE_THREAD__)  // there the clear was sequentially consistent
  std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
  slot.busy.notify_all();
}

// Under taken_, for a block that locked: a block from another thread ends
// the block thread's part (KeepOutBlockThread ran the barrier); a thread
// with kBlocksBeforeUnlocked blocks in a row takes it, when a slot is free.
void GraphOwner::CountBlock(std::thread::id me) {
  if (!asymmetric_) return;
  const int s = block_slot_.load(std::memory_order_relaxed);
  if (s >= 0) {
    if (slots_[static_cast<size_t>(s)].owner.load(std::memory_order_relaxed) == me) return;
    block_slot_.store(-1, std::memory_order_relaxed);
  }
  if (last_locking_block_ != me) {
    last_locking_block_ = me;
    locking_blocks_in_a_row_ = 0;
  }
  if (locking_blocks_in_a_row_ < kBlocksBeforeUnlocked) ++locking_blocks_in_a_row_;
  if (locking_blocks_in_a_row_ < kBlocksBeforeUnlocked) return;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const std::thread::id owner = slots_[i].owner.load(std::memory_order_relaxed);
    if (owner != me && owner != std::thread::id()) continue;
    slots_[i].owner.store(me, std::memory_order_relaxed);
    block_slot_.store(static_cast<int>(i), std::memory_order_release);
    return;
  }
}
