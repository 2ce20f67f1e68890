#include "ruvo/AttackReleaseFilter.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "ruvo/SampleLoops.h"

namespace Ruvo
{
  namespace
  {
    using Lanes = double __attribute__((vector_size(16)));

    /// The two envelopes' factors, one envelope per lane.
    struct Factors
    {
      Lanes rise, fall, rise_complement, fall_complement;
    };

    /// Follows x0 into y0 in lane 0 and x1 into y1 in lane 1 from the
    /// histories p and returns the last values. The comparison only selects,
    /// a vector compare and select give a mask, never a branch (one would
    /// mispredict on noisy envelopes). Selecting both products before the
    /// sum, rather than both sums, adds the operands the formula adds, and
    /// keeps the select between the multiply and the add on the recursion's
    /// path, where it costs less than after the add.
    [[gnu::always_inline]] inline Lanes follow(const double* x0, const double* x1, double* y0, double* y1,
                                               std::int64_t size, Lanes p, const Factors& factors)
    {
      // A local copy stays in registers: the outputs cannot alias it.
      const Factors k = factors;
      for(std::int64_t i = 0; i < size; ++i)
      {
        const Lanes xi = {x0[i], x1[i]};
        const auto falls = p > xi;
        const Lanes weighted_input = falls ? k.fall_complement * xi : k.rise_complement * xi;
        const Lanes weighted_history = falls ? k.fall * p : k.rise * p;
        p = weighted_input + weighted_history;
        y0[i] = p[0];
        y1[i] = p[1];
      }
      return p;
    }

    // The same loop where the processor has a one-instruction select
    // (vblendvpd): the select is on the recursion's critical path, and the
    // mask logic of plain SSE2 adds about three cycles per sample to it.
    // The three-operand AVX forms also spare the register copies the
    // two-operand ones need. The selected values, and so the output bits,
    // are the same.
#if defined(__x86_64__) || defined(__i386__)
    [[gnu::target("avx")]] Lanes follow_with_blend(const double* x0, const double* x1, double* y0, double* y1,
                                                   std::int64_t size, Lanes p, const Factors& k)
    {
      return follow(x0, x1, y0, y1, size, p, k);
    }
#else
    Lanes follow_with_blend(const double* x0, const double* x1, double* y0, double* y1, std::int64_t size, Lanes p,
                            const Factors& k)
    {
      return follow(x0, x1, y0, y1, size, p, k);
    }
#endif

    Lanes follow_plain(const double* x0, const double* x1, double* y0, double* y1, std::int64_t size, Lanes p,
                       const Factors& k)
    {
      return follow(x0, x1, y0, y1, size, p, k);
    }
  }

  template<typename DataType_>
  AttackReleaseFilter<DataType_>::AttackReleaseFilter(int channels)
    : TypedBaseFilter<DataType_>(channels, channels), factors(channels), blend(processor_has_avx())
  {
    this->output_delay = 1;
  }

  template<typename DataType_>
  AttackReleaseFilter<DataType_>::~AttackReleaseFilter() = default;

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::set_input_port_count(int count)
  {
    TypedBaseFilter<DataType_>::set_input_port_count(count);
    factors.resize(this->input_port_count);
  }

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

    constexpr const char* attack_below = "Attack factor must be positive value";
    constexpr const char* attack_above = "Attack factor must be less than 1";
    constexpr const char* release_below = "Release factor must be positive value";
    constexpr const char* release_above = "Release factor must be less than 1";
  }

  template<typename DataType_>
  auto AttackReleaseFilter<DataType_>::channel(int c) -> ChannelFactors&
  {
    if(c < 0 || c >= static_cast<int>(factors.size()))
    {
      throw std::out_of_range("No such envelope channel");
    }
    return factors[c];
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::set_attack(DataType attack)
  {
    checked_factor(attack, attack_below, attack_above);
    for(ChannelFactors& f : factors)
    {
      f.attack.move_to(attack);
    }
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::set_release(DataType release)
  {
    checked_factor(release, release_below, release_above);
    for(ChannelFactors& f : factors)
    {
      f.release.move_to(release);
    }
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::set_attack(int c, DataType attack)
  {
    channel(c).attack.move_to(checked_factor(attack, attack_below, attack_above));
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::set_release(int c, DataType release)
  {
    channel(c).release.move_to(checked_factor(release, release_below, release_above));
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::set_glide(DataType factor)
  {
    for(ChannelFactors& f : factors)
    {
      f.attack.set_glide(factor);
      f.release.set_glide(factor);
    }
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::recover_history(int c)
  {
    DataType* y = this->outputs[c];
    if(!std::isfinite(y[-1]))
    {
      y[-1] = this->initial_output_values[c];
    }
  }

  template<typename DataType_>
  std::int64_t AttackReleaseFilter<DataType_>::glide_pair(int c, int d, std::int64_t size, DataType p[2])
  {
    const DataType* x[2] = {this->inputs[c], this->inputs[d]};
    DataType* y[2] = {this->outputs[c], this->outputs[d]};
    const int lanes = c == d ? 1 : 2;
    // Copies, so that the glides stay in registers over the loop.
    ChannelFactors lane[2] = {factors[c], factors[d]};
    // A settled factor is its target, so a lane that settles first computes
    // what the loop after this one would.
    std::int64_t i = 0;
    for(; i < size && !(lane[0].settled() && lane[lanes - 1].settled()); ++i)
    {
      for(int l = 0; l < lanes; ++l)
      {
        const DataType a = lane[l].attack.next();
        const DataType r = lane[l].release.next();
        p[l] = p[l] > x[l][i] ? (1 - r) * x[l][i] + r * p[l] : (1 - a) * x[l][i] + a * p[l];
        y[l][i] = p[l];
      }
    }
    factors[c] = lane[0];
    factors[d] = lane[lanes - 1];
    return i;
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::process_pair(int c, int d, std::int64_t size)
  {
    const DataType* x[2] = {this->inputs[c], this->inputs[d]};
    DataType* y[2] = {this->outputs[c], this->outputs[d]};
    DataType p[2] = {y[0][-1], y[1][-1]};
    const ChannelFactors& first = factors[c];
    const ChannelFactors& second = factors[d];
    // While a factor glides, sample by sample.
    const std::int64_t i = first.settled() && second.settled() ? 0 : glide_pair(c, d, size, p);
    // A lone channel runs in both lanes alike, writing its output twice.
    p[1] = c == d ? p[0] : p[1];
    // (1 − k) is computed once here, with the same bits as per sample.
    Factors k;
    k.rise = Lanes{first.attack.target(), second.attack.target()};
    k.fall = Lanes{first.release.target(), second.release.target()};
    k.rise_complement = 1 - k.rise;
    k.fall_complement = 1 - k.fall;
    // The histories kept in a register: the recursions do not wait on memory.
    const auto run = blend ? follow_with_blend : follow_plain;
    run(x[0] + i, x[1] + i, y[0] + i, y[1] + i, size - i, Lanes{p[0], p[1]}, k);
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::process_impl(std::int64_t size)
  {
    static_assert(std::is_same_v<DataType, double>, "two lanes of double");
    const int channels = this->input_port_count;
    for(int c = 0; c < channels; ++c)
    {
      recover_history(c);
    }
    for(int c = 0; c < channels; c += 2)
    {
      process_pair(c, c + 1 < channels ? c + 1 : c, size);
    }
  }

  template class AttackReleaseFilter<double>;
}
