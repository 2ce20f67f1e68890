#pragma once
// The one place host samples meet the effect's 64-bit samples. The effect
// always processes doubles; a 64-bit host buffer is used in place, a 32-bit
// one goes through a scratch buffer on the way in and out.

#include <type_traits>

template <class Sample>
inline constexpr bool kConvertsThroughScratch = !std::is_same_v<Sample, double>;

// Float to double is exact.
inline void ConvertIn(const float* __restrict in, double* __restrict out, int frames) {
  for (int i = 0; i < frames; ++i) out[i] = static_cast<double>(in[i]);
}

// Double to float rounds to nearest; accumulating adds to what is there.
inline void ConvertOut(const double* __restrict in, float* __restrict out, int frames, bool accumulate) {
  if (accumulate) {
    for (int i = 0; i < frames; ++i) out[i] += static_cast<float>(in[i]);
  } else {
    for (int i = 0; i < frames; ++i) out[i] = static_cast<float>(in[i]);
  }
}
