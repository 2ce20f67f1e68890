#include "ruvo/PowerFilter.h"

#include <cmath>
#include <stdexcept>

namespace Ruvo
{
  template<typename DataType_>
  PowerFilter<DataType_>::PowerFilter(int channels) : TypedBaseFilter<DataType_>(channels, channels)
  {
    this->output_delay = 1;
  }

  template<typename DataType_>
  PowerFilter<DataType_>::~PowerFilter() = default;

  template<typename DataType_>
  void PowerFilter<DataType_>::set_memory(DataType memory)
  {
    if(memory < 0 || memory >= 1)
    {
      throw std::out_of_range("Memory factor must be a positive value less than 1 (so that it doesn't diverge)");
    }
    this->memory.move_to(memory);
  }

  template<typename DataType_>
  void PowerFilter<DataType_>::set_glide(DataType factor)
  {
    memory.set_glide(factor);
  }

  template<typename DataType_>
  void PowerFilter<DataType_>::process_impl(std::int64_t size)
  {
    const DataType m = memory.target();
    const bool gliding = !memory.settled();
    for(int c = 0; c < this->input_port_count; ++c)
    {
      const DataType* x = this->inputs[c];
      DataType* y = this->outputs[c];
      // A non-finite history (a NaN or infinite input, or a square that
      // overflowed) would hold the recursion there for good: the channel
      // restarts from its initial value, as after reinitialize.
      if(!std::isfinite(y[-1]))
      {
        y[-1] = this->initial_output_values[c];
      }
      // y[i − 1] kept in a register: the recursion does not wait on memory.
      DataType previous = y[-1];
      const std::int64_t i = gliding ? glide_channel(x, y, size, previous, c + 1 == this->input_port_count) : 0;
      for(std::int64_t j = i; j < size; ++j)
      {
        previous = m * previous + ((1 - m) * x[j]) * x[j];
        y[j] = previous;
      }
    }
  }

  template<typename DataType_>
  std::int64_t PowerFilter<DataType_>::glide_channel(const DataType* x, DataType* y, std::int64_t size,
                                                     DataType& previous, bool last_channel)
  {
    // Each channel glides alike, from the same start; the copy stays in registers.
    TimeFactorSmoother<DataType> glided = memory;
    std::int64_t i = 0;
    for(; i < size && !glided.settled(); ++i)
    {
      const DataType mi = glided.next();
      previous = mi * previous + ((1 - mi) * x[i]) * x[i];
      y[i] = previous;
    }
    if(last_channel)
    {
      memory = glided;
    }
    return i;
  }

  template class PowerFilter<double>;
}
