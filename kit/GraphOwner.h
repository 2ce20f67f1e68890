#pragma once
// Who may touch the filter graph and the channel buffers, and the parameter
// changes waiting for it. The audio thread owns both for a block and only
// ever tries to take them, so it never waits for another thread: the other
// threads mark the parameters they changed, and the next owner applies the
// marks (the audio thread at the start of its next block). While the plug-in
// is inactive no audio thread runs, and a thread that changes a parameter
// takes the graph and applies the change itself.

#include <atomic>
#include <thread>
#include <vector>

class GraphOwner {
 public:
  explicit GraphOwner(int parameters);
  GraphOwner(const GraphOwner&) = delete;
  GraphOwner& operator=(const GraphOwner&) = delete;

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

  // Lockable (re-entrant on the owning thread): the audio thread only calls
  // try_lock, one exchange; other threads lock, waiting for a block in
  // progress. Cheaper than a recursive mutex, which the audio thread would
  // pay for in every block.
  void lock();
  bool try_lock() {
    if (!taken_.exchange(true, std::memory_order_acquire)) {
      holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
      depth_ = 1;
      return true;
    }
    if (holder_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
    ++depth_;  // the holder again: the exchange found true and left it
    return true;
  }
  void unlock() {
    if (--depth_ > 0) return;
    holder_.store(std::thread::id(), std::memory_order_relaxed);
    // Both sequentially consistent: either this sees a waiter counted, or
    // the waiter's next try finds the graph free.
    taken_.store(false, std::memory_order_seq_cst);
    if (waiting_.load(std::memory_order_seq_cst) > 0) taken_.notify_all();
  }

  // Between the host's activation and deactivation an audio thread may run.
  bool Active() const { return active_.load(std::memory_order_acquire); }
  void SetActive(bool active) { active_.store(active, std::memory_order_release); }

 private:
  std::atomic<bool> taken_{false};
  // Set by the owner after taking, cleared before letting go: only the
  // owning thread ever finds its own id here.
  std::atomic<std::thread::id> holder_{};
  int depth_ = 0;  // the holder's
  std::atomic<int> waiting_{0};
  std::vector<std::atomic<bool>> marks_;
  std::atomic<bool> any_marked_{false};
  std::atomic<bool> active_{false};
};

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
