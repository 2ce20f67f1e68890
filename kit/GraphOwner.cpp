#include "kit/GraphOwner.h"

#include <algorithm>

GraphOwner::GraphOwner(int parameters) : marks_(static_cast<size_t>(std::max(parameters, 0))) {}

void GraphOwner::Mark(int index) {
  if (index < 0 || static_cast<size_t>(index) >= marks_.size()) return;
  marks_[static_cast<size_t>(index)].store(true, std::memory_order_release);
}

void GraphOwner::MarkAll() {
  for (auto& mark : marks_) mark.store(true, std::memory_order_release);
}
