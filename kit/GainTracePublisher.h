#pragma once
// The audio thread's side of the gain trace: gathers each slice of samples
// (whatever the host's block size) and pushes it into the ring, but only
// while an editor listens.

#include <cstdint>
#include <memory>

#include "gui/GainTraceRing.h"

class GainTracePublisher {
 public:
  GainTracePublisher();

  // The ring, for the editor that shows it.
  const std::shared_ptr<GainTraceBuffer>& Ring() const { return ring_; }

  // Slices of rate / kGainTraceSlicesPerSecond samples (at least one); a
  // slice under way starts again.
  void SetSampleRate(double rate);

  // One block: the gain applied to each sample and the input it was applied to.
  void Publish(const double* gain, const double* input, int64_t frames) { Publish(gain, &input, 1, frames); }
  // The same gain applied to several channels: the slice's peak is the
  // loudest channel's. Inline as far as the question every block asks:
  // whether an editor listens or just stopped.
  void Publish(const double* gain, const double* const* inputs, int channels, int64_t frames) {
    if (was_listening_ || ring_->Listening()) PublishListening(gain, inputs, channels, frames);
  }

  // The slice under way is folded in this many independent lanes, so the
  // comparisons of one sample need not wait for those of the one before.
  static constexpr int kLanes = 8;
  struct Lanes {
    alignas(32) double lo[kLanes];
    alignas(32) double hi[kLanes];
    alignas(32) double peak[kLanes];
  };

 private:
  void PublishListening(const double* gain, const double* const* inputs, int channels, int64_t frames);
  void Restart();
  // Folds n samples into the slice under way.
  void Fold(const double* gain, const double* input, int64_t n);
  GainSlice Slice() const;

  std::shared_ptr<GainTraceBuffer> ring_;
  int64_t slice_length_ = 200;
  int64_t filled_ = 0;  // samples in the slice under way
  Lanes lanes_;
  bool was_listening_ = false;
  bool avx_ = false;  // the processor has 256-bit vectors
};
