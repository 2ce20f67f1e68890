#pragma once
// Who may touch the filter graph and the channel buffers, and the parameter
// changes waiting for it. The audio thread owns both for a block and only
// ever tries to take them, so it never waits for another thread: the other
// threads mark the parameters they changed, and the next owner applies the
// marks (the audio thread at the start of its next block). While the plug-in
// is inactive no audio thread runs, and a thread that changes a parameter
// takes the graph and applies the change itself.

#include <array>
#include <atomic>
#include <thread>
#include <vector>

class GraphOwner {
 public:
  // How blocks take the graph. kAsymmetric: once one thread has run many
  // blocks in a row, its blocks take the graph with plain stores and loads
  // and every other thread pays for a process-wide barrier instead (see
  // GraphOwner.cpp); where the system has no such barrier it is kLocked:
  // every taking is one locked exchange.
  enum class Protocol { kAsymmetric, kLocked };
  explicit GraphOwner(int parameters, Protocol protocol = Protocol::kAsymmetric);
  GraphOwner(const GraphOwner&) = delete;
  GraphOwner& operator=(const GraphOwner&) = delete;

  // Consecutive blocks from one thread before its blocks stop locking: a
  // change of thread afterwards costs a barrier (microseconds), so hosts
  // that move an instance between threads often keep the locked exchange.
  static constexpr int kBlocksBeforeUnlocked = 1024;

  Protocol protocol() const { return asymmetric_ ? Protocol::kAsymmetric : Protocol::kLocked; }
  // The thread whose blocks take the graph without locking, if any.
  std::thread::id BlockThread() const;

  // Any thread; never waits.
  void Mark(int index);
  void MarkAll();
  // True when a mark may be waiting; a block without one leaves the marks alone.
  bool AnyMarked() const { return any_marked_.load(std::memory_order_relaxed); }
  // Calls apply(index) for every marked index in ascending order, each mark
  // cleared just before its call: a change made meanwhile is marked again
  // and applied the next time, never lost.
  template <class Apply>
  void TakeMarks(Apply&& apply);

  // Lockable, re-entrant on the owning thread. A real-time block only
  // tries (try_lock counts as a block); the offline adapter's block waits
  // (LockForBlock); set-up threads lock, waiting for a block in progress. Two blocks on two threads at
  // once exclude each other as any two takers do.
  void lock();
  bool try_lock();
  void LockForBlock();
  void unlock();

  // Between the host's activation and deactivation an audio thread may run.
  bool Active() const { return active_.load(std::memory_order_acquire); }
  void SetActive(bool active) { active_.store(active, std::memory_order_release); }

 private:
  // One per thread that has been the block thread: its flag says that it
  // is in a block or about to be. Only the owner writes it, so a thread
  // that lost the part while about to enter never clears another's flag.
  struct BlockSlot {
    std::atomic<std::thread::id> owner{};
    std::atomic<bool> busy{false};
  };
  // Never handed back (a thread that lost the part may still be about to
  // write its flag): once all are taken, other threads' blocks keep locking.
  static constexpr int kSlots = 8;
  // The block thread's orders. The thread sanitizer knows nothing of the
  // process-wide barrier: under it they are sequentially consistent, which
  // excludes as well within the language's own rules.
#if defined(__SANITIZE_THREAD__)
  static constexpr std::memory_order kBlockEnter = std::memory_order_seq_cst;
  static constexpr std::memory_order kBlockCheck = std::memory_order_seq_cst;
  static constexpr std::memory_order kBlockLeave = std::memory_order_seq_cst;
#else
  static constexpr std::memory_order kBlockEnter = std::memory_order_relaxed;
  static constexpr std::memory_order kBlockCheck = std::memory_order_acquire;
  static constexpr std::memory_order kBlockLeave = std::memory_order_release;
#endif

  bool Reenters(std::thread::id me) {
    if (holder_.load(std::memory_order_relaxed) != me) return false;
    ++depth_;
    return true;
  }
  bool EnterAsBlockThread(std::thread::id me);
  void LeaveAsBlockThread(BlockSlot& slot);
  void WakeWaiter(BlockSlot& slot);
  void Own(std::thread::id me, int slot) {
    holder_.store(me, std::memory_order_relaxed);
    depth_ = 1;
    held_slot_ = slot;
  }
  bool TakeByLocking(std::thread::id me, bool wait, bool block);
  bool TakeLock(bool wait);
  void ReleaseLock();
  bool KeepOutBlockThread(std::thread::id me, bool wait);
  void CountBlock(std::thread::id me);

  // The lock every taker but the block thread uses; also the claim the
  // block thread finds when it enters.
  std::atomic<bool> taken_{false};
  std::atomic<int> waiting_{0};
  // Set by the owner after taking, cleared before letting go: only the
  // owning thread ever finds its own id here.
  std::atomic<std::thread::id> holder_{};
  int depth_ = 0;       // the holder's
  int held_slot_ = -1;  // the holder's: its slot when it took the graph without locking
  // Index into slots_ of the block thread, -1 for none; changed only under taken_.
  std::atomic<int> block_slot_{-1};
  bool asymmetric_;
  // Under taken_: the thread of the last block that locked and how many in a row.
  std::thread::id last_locking_block_{};
  int locking_blocks_in_a_row_ = 0;
  std::array<BlockSlot, kSlots> slots_{};
  std::vector<std::atomic<bool>> marks_;
  std::atomic<bool> any_marked_{false};
  std::atomic<bool> active_{false};
};

// Inline: every block runs these.
inline bool GraphOwner::EnterAsBlockThread(std::thread::id me) {
  const int s = block_slot_.load(std::memory_order_acquire);
  if (s < 0) return false;
  BlockSlot& slot = slots_[static_cast<size_t>(s)];
  if (slot.owner.load(std::memory_order_relaxed) != me) return false;
  // Flag, then look for a claim; a claimant stores its claim, then the
  // barrier, then looks at the flag: one of the two sees the other.
  slot.busy.store(true, kBlockEnter);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!taken_.load(kBlockCheck) && block_slot_.load(std::memory_order_relaxed) == s) {
    Own(me, s);
    return true;
  }
  LeaveAsBlockThread(slot);
  return false;
}

inline void GraphOwner::LeaveAsBlockThread(BlockSlot& slot) {
  slot.busy.store(false, kBlockLeave);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (taken_.load(std::memory_order_relaxed)) WakeWaiter(slot);
}

inline bool GraphOwner::try_lock() {
  const std::thread::id me = std::this_thread::get_id();
  return Reenters(me) || EnterAsBlockThread(me) || TakeByLocking(me, false, true);
}

inline void GraphOwner::unlock() {
  if (--depth_ > 0) return;
  holder_.store(std::thread::id(), std::memory_order_relaxed);
  if (held_slot_ >= 0)
    LeaveAsBlockThread(slots_[static_cast<size_t>(held_slot_)]);
  else
    ReleaseLock();
}

template <class Apply>
void GraphOwner::TakeMarks(Apply&& apply) {
  if (!AnyMarked()) return;
  // A full barrier before the marks are read: a mark set after it raises
  // the flag again for the next time.
  any_marked_.exchange(false, std::memory_order_seq_cst);
  for (size_t i = 0; i < marks_.size(); ++i) {
    if (!marks_[i].load(std::memory_order_relaxed)) continue;
    // Acquire: the value written before the mark is what apply reads.
    if (marks_[i].exchange(false, std::memory_order_acquire)) apply(static_cast<int>(i));
  }
}
