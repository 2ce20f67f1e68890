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
