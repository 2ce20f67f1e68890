#pragma once
// The one place host samples meet the effect's 64-bit samples. The effect
// always processes doubles; a 64-bit host buffer is used in place, a 32-bit
// one goes through a scratch buffer on the way in and out.

#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

template <class Sample>
inline constexpr bool kConvertsThroughScratch = !std::is_same_v<Sample, double>;

// Float to double is exact. Two floats at a time from one 64-bit load: the
// compiler's own loop takes four and converts the upper two through the stack.
inline void ConvertIn(const float* __restrict in, double* __restrict out, int frames) {
  int i = 0;
#ifdef __SSE2__
  for (; i + 2 <= frames; i += 2) {
    const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)));
    _mm_storeu_pd(out + i, _mm_cvtps_pd(pair));
  }
#endif
  for (; i < frames; ++i) out[i] = static_cast<double>(in[i]);
}

// Double to float rounds to nearest; accumulating adds to what is there.
inline void ConvertOut(const double* __restrict in, float* __restrict out, int frames, bool accumulate) {
  if (accumulate) {
    for (int i = 0; i < frames; ++i) out[i] += static_cast<float>(in[i]);
  } else {
    for (int i = 0; i < frames; ++i) out[i] = static_cast<float>(in[i]);
  }
}
