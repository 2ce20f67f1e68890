#include "ruvo/LinkedPowerFilter.h"

#include <cmath>

namespace Ruvo
{
  template<typename DataType_>
  LinkedPowerFilter<DataType_>::LinkedPowerFilter(int channels) : PowerFilter<DataType_>(channels)
  {
    this->set_output_port_count(1);
  }

  template<typename DataType_>
  LinkedPowerFilter<DataType_>::~LinkedPowerFilter() = default;

  template<typename DataType_>
  void LinkedPowerFilter<DataType_>::process_impl(std::int64_t size)
  {
    const int channels = this->input_port_count;
    const DataType count = static_cast<DataType>(channels);
    const auto& x = this->inputs;
    DataType* y = this->outputs[0];
    // As in PowerFilter: a non-finite history restarts from the initial value.
    if(!std::isfinite(y[-1]))
    {
      y[-1] = this->initial_output_values[0];
    }
    DataType previous = y[-1];
    const auto step = [&](DataType m, std::int64_t i)
    {
      // Each term in PowerFilter's order, so one channel rounds as it does.
      DataType sum = ((1 - m) * x[0][i]) * x[0][i];
      for(int c = 1; c < channels; ++c)
      {
        sum += ((1 - m) * x[c][i]) * x[c][i];
      }
      previous = m * previous + sum / count;
      y[i] = previous;
    };
    std::int64_t i = 0;
    for(; i < size && !this->memory.settled(); ++i)
    {
      step(this->memory.next(), i);
    }
    const DataType m = this->memory.target();
    for(; i < size; ++i)
    {
      step(m, i);
    }
  }

  template class LinkedPowerFilter<double>;
}
