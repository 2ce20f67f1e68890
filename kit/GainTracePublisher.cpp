#include "kit/GainTracePublisher.h"

#include <algorithm>
#include <cmath>

void GainTracePublisher::SetSampleRate(double rate) {
  const double length = std::round(rate / kGainTraceSlicesPerSecond);
  // NaN and absurd rates fall back to one-sample slices rather than overflow.
  slice_length_ = length >= 1.0 && length < 1e9 ? static_cast<int64_t>(length) : 1;
  Restart();
}

void GainTracePublisher::Restart() {
  filled_ = 0;
  min_gain_ = HUGE_VAL;
  max_gain_ = -HUGE_VAL;
  peak_ = 0.0;
}

void GainTracePublisher::Publish(const double* gain, const double* input, int64_t frames) {
  const bool listening = ring_->Listening();
  // A slice begun before the editor last closed would span the gap.
  if (listening && !was_listening_) Restart();
  was_listening_ = listening;
  if (!listening || !gain || !input) return;
  int64_t i = 0;
  while (i < frames) {
    const int64_t end = std::min(frames, i + (slice_length_ - filled_));
    double lo = min_gain_, hi = max_gain_, peak = peak_;
    for (int64_t n = i; n < end; ++n) {
      const double g = gain[n];
      const double x = std::fabs(input[n]);
      lo = g < lo ? g : lo;  // NaN leaves both as they were
      hi = g > hi ? g : hi;
      peak = x > peak ? x : peak;
    }
    min_gain_ = lo, max_gain_ = hi, peak_ = peak;
    filled_ += end - i;
    i = end;
    if (filled_ == slice_length_) {
      const bool any = min_gain_ <= max_gain_;
      ring_->Push(GainSlice{static_cast<float>(any ? min_gain_ : 1.0), static_cast<float>(any ? max_gain_ : 1.0),
                            static_cast<float>(peak_)});
      Restart();
    }
  }
}
