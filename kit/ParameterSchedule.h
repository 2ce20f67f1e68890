#pragma once
// Parameter changes a host timed within its blocks, for the block path to
// apply at their samples. A change is due at the first sample of a grid of
// kGrid samples, counted from the stream's start, at or after its own: it
// lands on the same sample whatever the host's block size (a change due
// past a block's end waits for the next block), and the pieces a block is
// cut into stay kGrid long, so dense automation costs little. Fixed
// capacity, filled and read under the instance lock: the audio thread
// never allocates for it.

#include <array>
#include <cstddef>
#include <cstdint>

class ParameterSchedule {
 public:
  static constexpr int kGrid = 64;
  static constexpr size_t kCapacity = 1024;

  struct Change {
    int64_t due;  // sample of the stream
    int index;
    double normalized;
    uint64_t order;  // arrival, for changes due together
  };

  // A block of frames whose first sample is the stream's sample start; the
  // changes still waiting from earlier blocks stay. Offline, the block
  // waits for the effect's background work after each change it applies,
  // so no piece depends on how far that work got.
  void Begin(int64_t start, int frames, bool offline);
  bool Offline() const { return offline_; }
  int64_t Start() const { return start_; }
  // When a change the host put at offset of this block (clamped into it)
  // takes effect; at Start() or before: before the block's audio.
  int64_t DueAt(int offset) const;
  // Records a change of parameter index. A later change of the same
  // parameter due at the same sample replaces the earlier one. With the
  // schedule full, it replaces that parameter's latest change instead, and
  // when there is none, answers false: the caller applies it at once.
  bool Add(int64_t due, int index, double normalized);
  // Puts the changes in the order they are due.
  void Sort();

  size_t Size() const { return size_; }
  const Change& operator[](size_t i) const { return changes_[i]; }
  // Forgets the first count changes (applied).
  void Drop(size_t count);

 private:
  std::array<Change, kCapacity> changes_{};
  size_t size_ = 0;
  uint64_t arrivals_ = 0;
  int64_t start_ = 0;
  int frames_ = 0;
  bool offline_ = false;
};
