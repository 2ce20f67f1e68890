#pragma once
// The audio thread's side of the gain trace: gathers each slice of samples
// (whatever the host's block size) and pushes it into the ring, but only
// while an editor listens.

#include <cstdint>
#include <memory>

#include "kit/GainTraceRing.h"

class GainTracePublisher {
 public:
  GainTracePublisher() : ring_(std::make_shared<GainTraceBuffer>()) {}

  // The ring, for the editor that shows it.
  const std::shared_ptr<GainTraceBuffer>& Ring() const { return ring_; }

  // Slices of rate / kGainTraceSlicesPerSecond samples (at least one); a
  // slice under way starts again.
  void SetSampleRate(double rate);

  // One block: the gain applied to each sample and the input it was applied to.
  void Publish(const double* gain, const double* input, int64_t frames);

 private:
  void Restart();

  std::shared_ptr<GainTraceBuffer> ring_;
  int64_t slice_length_ = 200;
  int64_t filled_ = 0;  // samples in the slice under way
  double min_gain_ = 0.0;
  double max_gain_ = 0.0;
  double peak_ = 0.0;
  bool was_listening_ = false;
};
