#include "kit/GainTracePublisher.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define RUVO_TRACE_X86 1
#endif

namespace {

using Lanes = GainTracePublisher::Lanes;

// One sample into one lane; NaN leaves the lane as it was, as the vector
// min(x, acc) and max(x, acc) below do, so every path gives the same extremes.
inline void FoldSample(Lanes* l, int k, double g, double x) {
  x = std::fabs(x);
  l->lo[k] = g < l->lo[k] ? g : l->lo[k];
  l->hi[k] = g > l->hi[k] ? g : l->hi[k];
  l->peak[k] = x > l->peak[k] ? x : l->peak[k];
}

#ifdef RUVO_TRACE_X86
// Answers how many samples it took, a multiple of the lane count.
__attribute__((target("avx"))) int64_t FoldAvx(const double* gain, const double* input, int64_t n, Lanes* l) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  __m256d lo[2], hi[2], peak[2];
  for (int k = 0; k < 2; ++k) {
    lo[k] = _mm256_load_pd(l->lo + 4 * k);
    hi[k] = _mm256_load_pd(l->hi + 4 * k);
    peak[k] = _mm256_load_pd(l->peak + 4 * k);
  }
  int64_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 2; ++k) {
      const __m256d g = _mm256_loadu_pd(gain + i + 4 * k);
      const __m256d x = _mm256_andnot_pd(sign, _mm256_loadu_pd(input + i + 4 * k));
      lo[k] = _mm256_min_pd(g, lo[k]);
      hi[k] = _mm256_max_pd(g, hi[k]);
      peak[k] = _mm256_max_pd(x, peak[k]);
    }
  for (int k = 0; k < 2; ++k) {
    _mm256_store_pd(l->lo + 4 * k, lo[k]);
    _mm256_store_pd(l->hi + 4 * k, hi[k]);
    _mm256_store_pd(l->peak + 4 * k, peak[k]);
  }
  return i;
}

#endif

}  // namespace

GainTracePublisher::GainTracePublisher() : ring_(std::make_shared<GainTraceBuffer>()) {
#ifdef RUVO_TRACE_X86
  avx_ = __builtin_cpu_supports("avx");
#endif
  Restart();
}

void GainTracePublisher::SetSampleRate(double rate) {
  const double length = std::round(rate / kGainTraceSlicesPerSecond);
  // NaN and absurd rates fall back to one-sample slices rather than overflow.
  slice_length_ = length >= 1.0 && length < 1e9 ? static_cast<int64_t>(length) : 1;
  Restart();
}

void GainTracePublisher::Restart() {
  filled_ = 0;
  std::fill(std::begin(lanes_.lo), std::end(lanes_.lo), HUGE_VAL);
  std::fill(std::begin(lanes_.hi), std::end(lanes_.hi), -HUGE_VAL);
  std::fill(std::begin(lanes_.peak), std::end(lanes_.peak), 0.0);
}

void GainTracePublisher::Fold(const double* gain, const double* input, int64_t n) {
  int64_t i = 0;
#ifdef RUVO_TRACE_X86
  if (avx_) i = FoldAvx(gain, input, n, &lanes_);
#endif
  for (; i < n; ++i) FoldSample(&lanes_, static_cast<int>(i % kLanes), gain[i], input[i]);
}

GainSlice GainTracePublisher::Slice() const {
  double lo = HUGE_VAL, hi = -HUGE_VAL, peak = 0.0;
  for (int k = 0; k < kLanes; ++k) {
    lo = std::min(lo, lanes_.lo[k]);
    hi = std::max(hi, lanes_.hi[k]);
    peak = std::max(peak, lanes_.peak[k]);
  }
  // A slice of nothing but NaN gains shows no gain.
  if (!(lo <= hi)) lo = hi = 1.0;
  return GainSlice{static_cast<float>(lo), static_cast<float>(hi), static_cast<float>(peak)};
}

void GainTracePublisher::PublishListening(const double* gain, const double* const* inputs, int channels,
                                          int64_t frames) {
  const bool listening = ring_->Listening();
  // A slice begun before the editor last closed would span the gap.
  if (listening && !was_listening_) Restart();
  was_listening_ = listening;
  if (!listening || !gain || !inputs || channels < 1) return;
  for (int c = 0; c < channels; ++c)
    if (!inputs[c]) return;
  for (int64_t i = 0; i < frames;) {
    const int64_t n = std::min(frames - i, slice_length_ - filled_);
    // Folding the same gains again changes no extreme; the peak becomes
    // the loudest channel's.
    for (int c = 0; c < channels; ++c) Fold(gain + i, inputs[c] + i, n);
    filled_ += n;
    i += n;
    if (filled_ == slice_length_) {
      ring_->Push(Slice());
      Restart();
    }
  }
}
