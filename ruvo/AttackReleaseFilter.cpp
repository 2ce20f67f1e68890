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
    this->attack = checked_factor(attack, "Attack factor must be positive value", "Attack factor must be less than 1");
  }

  template<typename DataType_>
  void AttackReleaseFilter<DataType_>::set_release(DataType release)
  {
    this->release =
        checked_factor(release, "Release factor must be positive value", "Release factor must be less than 1");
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
    const Lanes rise = {attack, attack};
    const Lanes fall = {release, release};
    const Lanes rise_complement = 1 - rise;
    const Lanes fall_complement = 1 - fall;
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
      // p is y[i − 1], kept in a register: the recursion does not wait on memory.
      Lanes p = {y[-1], y[-1]};
      for(std::int64_t i = 0; i < size; ++i)
      {
        const Lanes xi = {x[i], x[i]};
        const Lanes rising = rise_complement * xi + rise * p;
        const Lanes falling = fall_complement * xi + fall * p;
        p = p > xi ? falling : rising;
        y[i] = p[0];
      }
    }
  }

  template class AttackReleaseFilter<double>;
}
