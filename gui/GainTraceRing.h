#pragma once
// Slices of the gain an effect applied, from its audio thread to its editor:
// one producer, one consumer, a fixed number of slots, no locks and no
// allocation after construction. A full ring overwrites its oldest slice;
// the consumer notices from the write count and the slot's sequence number
// and skips ahead, so the producer never touches the consumer's position.

#include <array>
#include <atomic>
#include <cstdint>

// What one slice of audio did: the smallest and largest gain (amplitude
// factors) and the input's peak magnitude.
struct GainSlice {
  float min_gain = 1.0f;
  float max_gain = 1.0f;
  float input_peak = 0.0f;
};

template <int kCapacity>
class GainTraceRing {
  static_assert(kCapacity > 0 && (kCapacity & (kCapacity - 1)) == 0, "a power of two");

 public:
  // ---- the audio thread ----
  // Wait-free: a few stores, no fence (ThreadSanitizer models none).
  void Push(const GainSlice& slice) {
    const uint64_t n = written_.load(std::memory_order_relaxed);
    Slot& slot = slots_[n & kMask];
    // Odd while the slot is being written; a reader that sees it, or sees it
    // change, drops what it read.
    slot.sequence.store(2 * n + 1, std::memory_order_relaxed);
    // Release stores: a reader that sees one of these values sees the odd
    // sequence number before it.
    slot.min_gain.store(slice.min_gain, std::memory_order_release);
    slot.max_gain.store(slice.max_gain, std::memory_order_release);
    slot.input_peak.store(slice.input_peak, std::memory_order_release);
    slot.sequence.store(2 * n + 2, std::memory_order_release);
    written_.store(n + 1, std::memory_order_release);
  }

  // Whether anyone reads the ring: set by the editor as it opens and closes.
  bool Listening() const { return listening_.load(std::memory_order_relaxed); }

  // ---- the editor's thread ----
  void SetListening(bool on) { listening_.store(on, std::memory_order_relaxed); }
  // The ring has one reader: an editor claims it before it drains and gives
  // it back when it closes; a second one is refused.
  bool ClaimReader() { return !claimed_.exchange(true, std::memory_order_acq_rel); }
  void ReleaseReader() { claimed_.store(false, std::memory_order_release); }

  // Hands every slice written since the last call to sink(const GainSlice&),
  // oldest first; answers how many were lost to overwriting.
  template <typename Sink>
  uint64_t Drain(Sink&& sink) {
    uint64_t lost = 0;
    for (;;) {
      const uint64_t written = written_.load(std::memory_order_acquire);
      if (read_ == written) return lost;
      if (written - read_ > kCapacity) {
        lost += written - kCapacity - read_;
        read_ = written - kCapacity;
      }
      GainSlice slice;
      if (!Read(read_, &slice)) {
        // Overwritten while we looked: that slice is gone.
        ++lost;
        ++read_;
        continue;
      }
      sink(slice);
      ++read_;
    }
  }

  // Slices written so far (the producer's count).
  uint64_t Written() const { return written_.load(std::memory_order_acquire); }

  static constexpr int Capacity() { return kCapacity; }

 private:
  static constexpr uint64_t kMask = kCapacity - 1;

  struct Slot {
    std::atomic<uint64_t> sequence{0};
    std::atomic<float> min_gain{1.0f};
    std::atomic<float> max_gain{1.0f};
    std::atomic<float> input_peak{0.0f};
  };

  // Slice n, if the slot still holds it whole.
  bool Read(uint64_t n, GainSlice* out) const {
    const Slot& slot = slots_[n & kMask];
    const uint64_t before = slot.sequence.load(std::memory_order_acquire);
    if (before != 2 * n + 2) return false;
    // Acquire loads keep the second look at the sequence after them.
    out->min_gain = slot.min_gain.load(std::memory_order_acquire);
    out->max_gain = slot.max_gain.load(std::memory_order_acquire);
    out->input_peak = slot.input_peak.load(std::memory_order_acquire);
    return slot.sequence.load(std::memory_order_relaxed) == before;
  }

  std::array<Slot, kCapacity> slots_{};
  // Each side's own line, so neither stalls the other.
  alignas(64) std::atomic<uint64_t> written_{0};
  std::atomic<bool> listening_{false};
  alignas(64) uint64_t read_ = 0;  // the consumer's own
  std::atomic<bool> claimed_{false};
};

// Slices per second of audio: the editor's trace shows one per pixel column.
inline constexpr int kGainTraceSlicesPerSecond = 220;
// Room for a little over four seconds, so an editor that misses ticks still
// finds a full trace's worth.
using GainTraceBuffer = GainTraceRing<1024>;
