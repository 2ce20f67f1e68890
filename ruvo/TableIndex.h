#ifndef RUVO_TABLEINDEX_H
#define RUVO_TABLEINDEX_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

/// The gain table's lookup: which entry each input reads, in the widths the
/// processor offers. Only the gain filter's table blocks use it.
namespace Ruvo
{
  /// Table indexes two inputs at a time: the truncation, the clamp and the
  /// mask in vector registers, the two loads scalar. The choice is a mask
  /// (a conditional becomes a branch), which input crossing the table's
  /// end would mispredict.
  class TableIndex
  {
  public:
    TableIndex(double inverse_threshold, double resolution, std::uint64_t table_size)
      : inverse_threshold(inverse_threshold),
        resolution(resolution),
        last(table_size - 1),
        bound(std::min<std::uint64_t>(table_size, 2147483648u))
    {
    }

    /// The pairs' lanes hold the last index in 32 bits.
    bool pairs() const { return last <= UINT32_MAX; }

    /// p truncated toward zero to int32 (INT32_MIN when that does not
    /// fit, NaN too) and negative truncations and the out-of-range marker
    /// at or past bound as unsigned numbers: such read the last entry.
    std::uint64_t operator()(double x) const
    {
      const double p = (inverse_threshold * x) * resolution;
      const std::uint64_t t = static_cast<std::uint32_t>(truncate(p));
      const std::uint64_t inside = std::uint64_t(0) - std::uint64_t(t < bound);
      return (t & inside) | (last & ~inside);
    }

#ifdef __SSE2__
    /// The indexes of x[0] and x[1], in the low and high half.
    std::uint64_t pair(const double* x) const
    {
      // (inverse_threshold · x) · resolution, lane by lane as above.
      const __m128d p =
          _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(inverse_threshold), _mm_loadu_pd(x)), _mm_set1_pd(resolution));
      const __m128i t = _mm_cvttpd_epi32(p);
      // 0 <= t <= bound − 1 as signed numbers is t < bound as unsigned ones.
      const __m128i inside = _mm_andnot_si128(_mm_cmpgt_epi32(t, _mm_set1_epi32(static_cast<int>(bound - 1))),
                                              _mm_cmpgt_epi32(t, _mm_set1_epi32(-1)));
      const __m128i j =
          _mm_or_si128(_mm_and_si128(t, inside), _mm_andnot_si128(inside, _mm_set1_epi32(static_cast<int>(last))));
      return static_cast<std::uint64_t>(_mm_cvtsi128_si64(j));
    }
#endif

#if defined(__x86_64__)
    /// The pairs' loop four inputs at a time, where the processor has
    /// AVX2; returns how many samples it did.
    [[gnu::target("avx2")]] std::int64_t quads(const double* table, const double* x, double* y, std::int64_t size) const
    {
      const __m256d threshold_scale = _mm256_set1_pd(inverse_threshold);
      const __m256d resolution_scale = _mm256_set1_pd(resolution);
      const __m128i below = _mm_set1_epi32(-1);
      const __m128i above = _mm_set1_epi32(static_cast<int>(bound - 1));
      const __m128i last_entry = _mm_set1_epi32(static_cast<int>(last));
      std::int64_t i = 0;
      for(; i + 4 <= size; i += 4)
      {
        const __m256d p = _mm256_mul_pd(_mm256_mul_pd(threshold_scale, _mm256_loadu_pd(x + i)), resolution_scale);
        const __m128i t = _mm256_cvttpd_epi32(p);
        const __m128i inside = _mm_andnot_si128(_mm_cmpgt_epi32(t, above), _mm_cmpgt_epi32(t, below));
        const __m128i j = _mm_blendv_epi8(last_entry, t, inside);
        const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(j));
        const auto high = static_cast<std::uint64_t>(_mm_extract_epi64(j, 1));
        y[i] = table[static_cast<std::uint32_t>(low)];
        y[i + 1] = table[low >> 32];
        y[i + 2] = table[static_cast<std::uint32_t>(high)];
        y[i + 3] = table[high >> 32];
      }
      return i;
    }

    /// The eights' clamp holds: the table ends within the 32-bit range of
    /// the index, where bound is the table size.
    bool eights() const
    {
      return last < bound;
    }

    /// Eight inputs at a time where the processor has AVX-512; returns how
    /// many samples it did. The unsigned truncation gives 2^32 − 1 for
    /// what does not fit (from −1 down, NaN, infinities), so its minimum
    /// with the last index is the whole clamp of operator(). The entries
    /// go through integer registers, a copy of their bits that is faster
    /// here than one through vector registers.
    [[gnu::target("avx512f")]] std::int64_t octets(const double* table, const double* x, double* y,
                                                   std::int64_t size) const
    {
      const __m512d threshold_scale = _mm512_set1_pd(inverse_threshold);
      const __m512d resolution_scale = _mm512_set1_pd(resolution);
      const __m256i last_entry = _mm256_set1_epi32(static_cast<int>(last));
      std::int64_t i = 0;
      for(; i + 8 <= size; i += 8)
      {
        const __m512d p = _mm512_mul_pd(_mm512_mul_pd(threshold_scale, _mm512_loadu_pd(x + i)), resolution_scale);
        const __m256i j = _mm256_min_epu32(_mm512_maskz_cvttpd_epu32(0xff, p), last_entry);
        const __m128i low = _mm256_castsi256_si128(j);
        const __m128i high = _mm256_extracti128_si256(j, 1);
        const std::uint64_t pairs[4] = {static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)),
                                        static_cast<std::uint64_t>(_mm_extract_epi64(low, 1)),
                                        static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)),
                                        static_cast<std::uint64_t>(_mm_extract_epi64(high, 1))};
        for(int k = 0; k < 4; ++k)
        {
          std::memcpy(y + i + 2 * k, table + static_cast<std::uint32_t>(pairs[k]), sizeof(double));
          std::memcpy(y + i + 2 * k + 1, table + (pairs[k] >> 32), sizeof(double));
        }
      }
      return i;
    }
#endif

  private:
    static std::int32_t truncate(double p)
    {
#ifdef __SSE2__
      return _mm_cvttsd_si32(_mm_set_sd(p));
#else
      return p > -2147483649.0 && p < 2147483648.0 ? static_cast<std::int32_t>(p) : INT32_MIN;
#endif
    }

    double inverse_threshold;
    double resolution;
    std::uint64_t last;
    std::uint64_t bound;
  };
}

#endif
