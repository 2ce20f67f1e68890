/*
 * Collects timed parameter changes and hands them out in due order. Begin comes first in a block,
 * since DueAt works from its start and length. Drop removes entries from the front, so Sort has to
 * run before the due ones are applied and dropped; the rest wait for a later block.
 */
#include "kit/ParameterSchedule.h"

#include <algorithm>

void ParameterSchedule::Begin(int64_t start, int frames, bool offline) {
  start_ = start;
  frames_ = std::max(frames, 0);
  offline_ = offline;
}

int64_t ParameterSchedule::DueAt(int offset) const {
  if (frames_ == 0) return start_;  // a flush has no samples to wait for
  const int64_t at = start_ + std::clamp(offset, 0, frames_ - 1);
  // Rounds up to the grid: start 100 and offset 10 give 110, due at 128, while 128 itself stays.
  return (at + kGrid - 1) / kGrid * kGrid;
}

bool ParameterSchedule::Add(int64_t due, int index, double normalized) {
  Change* latest = nullptr;
  for (size_t i = size_; i-- > 0;) {
    if (changes_[i].index == index) {
      latest = &changes_[i];
      break;
    }
  }
  if (latest != nullptr && (latest->due == due || size_ == kCapacity)) {
    latest->normalized = normalized;
    return true;
  }
  if (size_ == kCapacity) return false;
  changes_[size_++] = {due, index, normalized, arrivals_++};
  return true;
}

// std::sort is not stable, so the arrival number keeps changes due together in order.
void ParameterSchedule::Sort() {
  // std::sort works in place: nothing is allocated.
  std::sort(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(size_),
            [](const Change& a, const Change& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
}

void ParameterSchedule::Drop(size_t count) {
  if (count == 0) return;  // the usual block: nothing was due
  count = std::min(count, size_);
  // The ranges may overlap; copying forward is valid because the destination starts before the
  // source.
  std::copy(changes_.begin() + static_cast<std::ptrdiff_t>(count),
            changes_.begin() + static_cast<std::ptrdiff_t>(size_), changes_.begin());
  size_ -= count;
}
