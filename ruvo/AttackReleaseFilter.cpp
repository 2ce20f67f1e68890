#include "ruvo/AttackReleaseFilter.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>

namespace Ruvo
{
  template<typename DataType_>
  AttackReleaseFilter<DataType_>::AttackReleaseFilter(int channels) : TypedBaseFilter<DataType_>(channels, channels)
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
    // Both candidates are computed and the comparison only selects one: in
    // two lanes holding the same value, the compiler's vector compare and
    // select give a mask and logic operations, never a branch (one would
    // mispredict on noisy envelopes). (1 − k) is computed once here, with
    // the same bits as per sample.
    static_assert(std::is_same_v<DataType, double>, "two lanes of double");
    using Lanes = double __attribute__((vector_size(16)));
    const Lanes rise = {attack.target(), attack.target()};
    const Lanes fall = {release.target(), release.target()};
    const Lanes rise_complement = 1 - rise;
    const Lanes fall_complement = 1 - fall;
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
      // p is y[i − 1], kept in a register: the recursion does not wait on memory.
      const std::int64_t glided = process_glide(x, y, size, previous, rising_glide, falling_glide);
      Lanes p = {previous, previous};
      for(std::int64_t i = glided; i < size; ++i)
      {
        const Lanes xi = {x[i], x[i]};
        const Lanes rising = rise_complement * xi + rise * p;
        const Lanes falling = fall_complement * xi + fall * p;
        p = p > xi ? falling : rising;
        y[i] = p[0];
      }
    }
    attack = rising_glide;
    release = falling_glide;
  }

  template class AttackReleaseFilter<double>;
}
