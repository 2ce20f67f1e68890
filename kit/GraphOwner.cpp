#include "kit/GraphOwner.h"

#include <algorithm>

GraphOwner::GraphOwner(int parameters) : marks_(static_cast<size_t>(std::max(parameters, 0))) {}

void GraphOwner::Mark(int index) {
  if (index < 0 || static_cast<size_t>(index) >= marks_.size()) return;
  marks_[static_cast<size_t>(index)].store(true, std::memory_order_release);
  any_marked_.store(true, std::memory_order_release);
}

void GraphOwner::MarkAll() {
  for (auto& mark : marks_) mark.store(true, std::memory_order_release);
  any_marked_.store(true, std::memory_order_release);
}

bool GraphOwner::try_lock() {
  const std::thread::id me = std::this_thread::get_id();
  if (holder_.load(std::memory_order_relaxed) == me) {
    ++depth_;
    return true;
  }
  if (taken_.exchange(true, std::memory_order_acquire)) return false;
  holder_.store(me, std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

void GraphOwner::lock() {
  if (try_lock()) return;
  // Counted before the next try, so an owner letting go after it finds the
  // count and wakes this thread.
  waiting_.fetch_add(1, std::memory_order_seq_cst);
  while (taken_.exchange(true, std::memory_order_seq_cst)) taken_.wait(true, std::memory_order_relaxed);
  waiting_.fetch_sub(1, std::memory_order_relaxed);
  holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  depth_ = 1;
}

void GraphOwner::unlock() {
  if (--depth_ > 0) return;
  holder_.store(std::thread::id(), std::memory_order_relaxed);
  // Both sequentially consistent: either this sees a waiter counted, or
  // the waiter's next try finds the graph free.
  taken_.store(false, std::memory_order_seq_cst);
  if (waiting_.load(std::memory_order_seq_cst) > 0) taken_.notify_all();
}
