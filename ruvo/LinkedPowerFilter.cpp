#include "ruvo/LinkedPowerFilter.h"

#include <cmath>

namespace Ruvo
{
  namespace
  {
    /// The mean over the channels of (1 − m)·x_c[i]², each term in
    /// PowerFilter's order, so that one channel rounds as it does. A
    /// division by 1 or 2 is exact as a product by 1/1 or 1/2, so those
    /// counts skip the division; others divide, as the formula says.
    template<typename DataType, int fixed_count>
    struct MeanSquare
    {
      const DataType* const* x;
      int channels;

      DataType operator()(DataType m, std::int64_t i) const
      {
        const auto term = [&](int c) { return ((1 - m) * x[c][i]) * x[c][i]; };
        if constexpr(fixed_count == 1)
        {
          return term(0);
        }
        else if constexpr(fixed_count == 2)
        {
          return (term(0) + term(1)) * DataType(0.5);
        }
        else
        {
          DataType sum = term(0);
          for(int c = 1; c < channels; ++c)
          {
            sum += term(c);
          }
          return sum / static_cast<DataType>(channels);
        }
      }
    };
  }

  template<typename DataType_>
  LinkedPowerFilter<DataType_>::LinkedPowerFilter(int channels) : PowerFilter<DataType_>(channels)
  {
    this->set_output_port_count(1);
  }

  template<typename DataType_>
  LinkedPowerFilter<DataType_>::~LinkedPowerFilter() = default;

  template<typename DataType_>
  template<typename Mean>
  void LinkedPowerFilter<DataType_>::follow(const Mean& mean, std::int64_t size)
  {
    DataType* y = this->outputs[0];
    // As in PowerFilter: a non-finite history restarts from the initial value.
    if(!std::isfinite(y[-1]))
    {
      y[-1] = this->initial_output_values[0];
    }
    DataType previous = y[-1];
    std::int64_t i = 0;
    for(; i < size && !this->memory.settled(); ++i)
    {
      const DataType m = this->memory.next();
      previous = m * previous + mean(m, i);
      y[i] = previous;
    }
    const DataType m = this->memory.target();
    for(; i < size; ++i)
    {
      previous = m * previous + mean(m, i);
      y[i] = previous;
    }
  }

  template<typename DataType_>
  void LinkedPowerFilter<DataType_>::process_impl(std::int64_t size)
  {
    const DataType* const* x = this->inputs.data();
    const int channels = this->input_port_count;
    switch(channels)
    {
      case 1:
        follow(MeanSquare<DataType, 1>{x, channels}, size);
        break;
      case 2:
        follow(MeanSquare<DataType, 2>{x, channels}, size);
        break;
      default:
        follow(MeanSquare<DataType, 0>{x, channels}, size);
        break;
    }
  }

  template class LinkedPowerFilter<double>;
}
