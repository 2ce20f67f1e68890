#include "ruvo/GainFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Ruvo
{
  namespace
  {
    // Scaled inputs (input times resolution) from here on read the last
    // entry: past the table, and past the 32-bit range of the index.
    template<typename DataType>
    DataType index_limit(std::uint64_t table_size)
    {
      return std::min(static_cast<DataType>(table_size), DataType(2147483648.));
    }
  }

  template<typename DataType_>
  GainFilter<DataType_>::GainFilter(int channels, std::uint64_t table_size, std::uint64_t table_resolution)
    : TypedBaseFilter<DataType_>(channels, channels),
      table_size(table_size),
      table_resolution(table_resolution),
      table_set(widest_instruction_set())
  {
    // Processing clamps to the last entry and divides by the resolution.
    if(table_size == 0 || table_resolution == 0)
    {
      throw std::out_of_range("Table size and resolution must be strictly positive");
    }
    gain_table.assign(table_size, DataType(0));
    glide.assign(static_cast<std::size_t>(channels), ParameterSmoother<DataType>(0));
    last_input.assign(static_cast<std::size_t>(channels), DataType(0));
    last_curve_gain.assign(static_cast<std::size_t>(channels), DataType(1));
    worker = std::thread([this] { run_worker(); });
  }

  template<typename DataType_>
  GainFilter<DataType_>::~GainFilter()
  {
    // The subclass has already waited for the last rebuild; the worker sleeps.
    wait_for_rebuild();
    stopping.store(true);
    wake.ring();
    worker.join();
  }

  template<typename DataType_>
  void GainFilter<DataType_>::run_worker()
  {
    lower_current_thread_priority();
    for(;;)
    {
      wake.wait();
      if(stopping.load())
      {
        return;
      }
      // Spurious and merged wake-ups find nothing to do.
      if(rebuilding.load())
      {
        rebuild_table();
      }
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::set_threshold(DataType threshold)
  {
    if(threshold <= 0)
    {
      throw std::out_of_range("Threshold factor must be strictly positive value");
    }
    inverse_threshold = 1 / threshold;
    glide_requested = true;
  }

  template<typename DataType_>
  void GainFilter<DataType_>::set_ratio(DataType ratio)
  {
    if(ratio <= 0)
    {
      throw std::out_of_range("Ratio factor must be higher than 0");
    }
    this->ratio.store(ratio, std::memory_order_relaxed);
    request_rebuild();
  }

  template<typename DataType_>
  void GainFilter<DataType_>::set_glide(DataType factor)
  {
    for(ParameterSmoother<DataType>& g : glide)
    {
      g.set_factor(factor);
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::wait_for_rebuild()
  {
    // A flag raised without a wake-up (a test forcing direct mode) would
    // otherwise be waited for forever: the extra ring costs a pass at most.
    if(is_rebuilding())
    {
      wake.ring();
    }
    std::unique_lock lock(done_mutex);
    done.wait(lock, [this] { return !is_rebuilding(); });
  }

  template<typename DataType_>
  bool GainFilter<DataType_>::is_rebuilding() const
  {
    return restart_rebuild.load() || rebuilding.load();
  }

  // The end of a rebuild, with R = request_rebuild (a: set restart_rebuild,
  // b: exchange rebuilding to true, wake the worker if it was false) and
  // W = the worker (c: clear rebuilding, d: check restart_rebuild,
  // e: exchange rebuilding back to true and loop if it was false):
  // - R.a before W's last check in fill_table: W starts over; nothing else.
  // - R.b before W.c: R sees true and leaves it to W; W.d sees the request
  //   and W.e takes the rebuild back, unless a later request got there
  //   first as in the next case.
  // - W.c before R.b, R.a before W.d: exactly one of R.b and W.e finds
  //   rebuilding false and rebuilds; the other returns. If R wins, W is past
  //   its table loop and only returns, so one loop runs at a time.
  //   A wake-up that finds the pass already taken back finds the worker
  //   awake; it runs once more only if rebuilding is still true.
  // - R.a after W.d: W has finished; R.b finds false and wakes it again.
  // Processing reads restart_rebuild before rebuilding and takes table mode
  // only when both are false: a block started between W.c and W.e thus
  // still sees the pending restart and never reads a table being rewritten.
  template<typename DataType_>
  void GainFilter<DataType_>::request_rebuild()
  {
    glide_requested = true;
    restart_rebuild.exchange(true);
    if(!rebuilding.exchange(true))
    {
      wake.ring();
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::rebuild_table()
  {
    for(;;)
    {
      fill_table();
      rebuilding.exchange(false);
      if(!restart_rebuild.load() || rebuilding.exchange(true))
      {
        break;
      }
    }
    // Taking the lock orders this wake-up after a waiter's check of the flags.
    {
      std::lock_guard lock(done_mutex);
    }
    done.notify_all();
  }

  template<typename DataType_>
  void GainFilter<DataType_>::fill_table()
  {
    for(std::uint64_t i = 0; i < table_size; ++i)
    {
      if(restart_rebuild.load())
      {
        restart_rebuild.exchange(false);
        i = 0;
      }
      gain_table[i] = compute_gain(static_cast<DataType>(i) / static_cast<DataType>(table_resolution));
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::process_impl(std::int64_t size)
  {
    const bool direct = restart_rebuild.load() || rebuilding.load();
    for(int c = 0; c < this->output_port_count; ++c)
    {
      curve_gains(direct, this->inputs[c], this->outputs[c], size);
      add_glide(c, direct, this->inputs[c], this->outputs[c], size);
    }
    glide_requested = glide_requested && size == 0;
  }

  template<typename DataType_>
  void GainFilter<DataType_>::curve_gains(bool direct, const DataType* x, DataType* y, std::int64_t size) const
  {
    if(direct)
    {
      process_direct(x, y, size);
    }
    else
    {
      process_table(x, y, size);
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::add_glide(int c, bool direct, const DataType* x, DataType* y, std::int64_t size)
  {
    const auto channel = static_cast<std::size_t>(c);
    if(size == 0 || channel >= glide.size())
    {
      return;
    }
    ParameterSmoother<DataType>& offset = glide[channel];
    if(glide_requested)
    {
      // The change alone, at the same input: the signal's own motion since
      // then is no part of it.
      DataType changed_gain;
      curve_gains(direct, &last_input[channel], &changed_gain, 1);
      offset.displace(last_curve_gain[channel] - changed_gain);
    }
    last_input[channel] = x[size - 1];
    last_curve_gain[channel] = y[size - 1];
    if(offset.settled())
    {
      return;
    }
    const DataType ceiling = gain_ceiling();
    ParameterSmoother<DataType> moving = offset;  // in registers for the loop
    for(std::int64_t i = 0; i < size && !moving.settled(); ++i)
    {
      y[i] = std::min(y[i] + moving.next(), ceiling);
    }
    offset = moving;
  }

  namespace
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
      [[gnu::target("avx2")]] std::int64_t quads(const double* table, const double* x, double* y,
                                                 std::int64_t size) const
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

  template<typename DataType_>
  void GainFilter<DataType_>::process_table(const DataType* x, DataType* y, std::int64_t size) const
  {
    const DataType* table = gain_table.data();
    const TableIndex index(inverse_threshold, static_cast<DataType>(table_resolution), table_size);
    std::int64_t i = 0;
#if defined(__x86_64__)
    if(table_set == InstructionSet::avx512 && index.eights())
    {
      i = index.octets(table, x, y, size);
    }
    else if(table_set != InstructionSet::baseline && index.pairs())
    {
      i = index.quads(table, x, y, size);
    }
#endif
#ifdef __SSE2__
    for(; index.pairs() && i + 2 <= size; i += 2)
    {
      const std::uint64_t j = index.pair(x + i);
      y[i] = table[static_cast<std::uint32_t>(j)];
      y[i + 1] = table[j >> 32];
    }
#endif
    for(; i < size; ++i)
    {
      y[i] = table[index(x[i])];
    }
  }

  template<typename DataType_>
  void GainFilter<DataType_>::process_direct(const DataType* x, DataType* y, std::int64_t size) const
  {
    for(std::int64_t i = 0; i < size; ++i)
    {
      y[i] = compute_gain(direct_input(inverse_threshold * x[i]));
    }
  }

  template<typename DataType_>
  DataType_ GainFilter<DataType_>::direct_input(DataType v) const
  {
    const DataType resolution = static_cast<DataType>(table_resolution);
    if(v >= 0 && v * resolution < index_limit<DataType>(table_size))
    {
      return v;
    }
    // Elsewhere give what the table reads: entry 0 for inputs that truncate
    // to it, the last entry otherwise (beyond the table, infinity, NaN). The
    // curve has no value below 0, and beyond the table it would follow the
    // expansion of a slope below 1 without bound.
    if(v < 0 && v * resolution > -1)
    {
      return 0;
    }
    return static_cast<DataType>(table_size - 1) / resolution;
  }

  template class GainFilter<double>;
}
