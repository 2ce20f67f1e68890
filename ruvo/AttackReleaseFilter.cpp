#include "ruvo/AttackReleaseFilter.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace Ruvo
{
  namespace
  {
    using Lanes = double __attribute__((vector_size(16)));

    /// The envelope's factors, broadcast to both lanes.
    struct Factors
    {
      Lanes rise, fall, rise_complement, fall_complement;
    };

    /// Follows x into y from the history p and returns the last value.
    /// Both candidates are computed and the comparison only selects one: in
    /// two lanes holding the same value, a vector compare and select give a
    /// mask, never a branch (one would mispredict on noisy envelopes).
    [[gnu::always_inline]] inline Lanes follow(const double* x, double* y, std::int64_t size, Lanes p, Factors k)
    {
      for(std::int64_t i = 0; i < size; ++i)
      {
        const Lanes xi = {x[i], x[i]};
        const Lanes rising = k.rise_complement * xi + k.rise * p;
        const Lanes falling = k.fall_complement * xi + k.fall * p;
        p = p > xi ? falling : rising;
        y[i] = p[0];
      }
      return p;
    }

    // The same loop where the processor has a one-instruction select
    // (blendvpd): the select is on the recursion's critical path, and the
    // mask logic of plain SSE2 adds about two cycles per sample to it. The
    // selected values, and so the output bits, are the same.
#if defined(__x86_64__) || defined(__i386__)
    [[gnu::target("sse4.1")]] Lanes follow_with_blend(const double* x, double* y, std::int64_t size, Lanes p, Factors k)
    {
      return follow(x, y, size, p, k);
    }

    bool has_blend()
    {
      __builtin_cpu_init();
      return __builtin_cpu_supports("sse4.1");
    }
#else
    Lanes follow_with_blend(const double* x, double* y, std::int64_t size, Lanes p, Factors k)
    {
      return follow(x, y, size, p, k);
    }

    bool has_blend()
    {
      return false;
    }
#endif

    Lanes follow_plain(const double* x, double* y, std::int64_t size, Lanes p, Factors k)
    {
      return follow(x, y, size, p, k);
    }
  }

  template<typename DataType_>
  AttackReleaseFilter<DataType_>::AttackReleaseFilter(int channels)
    : TypedBaseFilter<DataType_>(channels, channels), blend(has_blend())
  {
    this->output_delay = 1;
  }

  template<typename DataType_>
  AttackReleaseFilter<DataType_>::~AttackReleaseFilter() = default;

  namespace
  {
    /// A smoothing factor lies in [0, 1]; the lower bound is tested first.
    template<typename DataType>
    DataType checked_factor(DataType value, const char* below_zero, const char* above_one)
    {
      if(value < 0)
      {
        throw std::out_of_range(below_zero);
      }
      if(value > 1)
      {
        throw std::out_of_range(above_one);
      }
      return value;
    }

  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::set_attack(DataType attack)
  {
    this->attack.move_to(
        checked_factor(attack, "Attack factor must be positive value", "Attack factor must be less than 1"));
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::set_release(DataType release)
  {
    this->release.move_to(
        checked_factor(release, "Release factor must be positive value", "Release factor must be less than 1"));
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::set_glide(DataType factor)
  {
    attack.set_glide(factor);
    release.set_glide(factor);
  }

  template<typename DataType_>
  std::int64_t AttackReleaseFilter<DataType_>::process_glide(const DataType* x, DataType* y, std::int64_t size,
                                                             DataType& p, TimeFactorSmoother<DataType>& rise,
                                                             TimeFactorSmoother<DataType>& fall) const
  {
    std::int64_t i = 0;
    for(; i < size && !(rise.settled() && fall.settled()); ++i)
    {
      const DataType a = rise.next();
      const DataType r = fall.next();
      p = p > x[i] ? (1 - r) * x[i] + r * p : (1 - a) * x[i] + a * p;
      y[i] = p;
    }
    return i;
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::process_impl(std::int64_t size)
  {
    static_assert(std::is_same_v<DataType, double>, "two lanes of double");
    // (1 − k) is computed once here, with the same bits as per sample.
    Factors k;
    k.rise = Lanes{attack.target(), attack.target()};
    k.fall = Lanes{release.target(), release.target()};
    k.rise_complement = 1 - k.rise;
    k.fall_complement = 1 - k.fall;
    const auto run = blend ? follow_with_blend : follow_plain;
    // Each channel glides alike, from the same start.
    TimeFactorSmoother<DataType> rising_glide = attack;
    TimeFactorSmoother<DataType> falling_glide = release;
    for(int c = 0; c < this->input_port_count; ++c)
    {
      const DataType* x = this->inputs[c];
      DataType* y = this->outputs[c];
      // A non-finite history would hold the envelope there for good: the
      // channel restarts from its initial value, as after reinitialize.
      if(!std::isfinite(y[-1]))
      {
        y[-1] = this->initial_output_values[c];
      }
      rising_glide = attack;
      falling_glide = release;
      DataType previous = y[-1];
      const std::int64_t glided = process_glide(x, y, size, previous, rising_glide, falling_glide);
      // The history kept in a register: the recursion does not wait on memory.
      run(x + glided, y + glided, size - glided, Lanes{previous, previous}, k);
    }
    attack = rising_glide;
    release = falling_glide;
  }

  template class AttackReleaseFilter<double>;
}
