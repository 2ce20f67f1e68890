#include "ruvo/ApplyGainFilter.h"

namespace Ruvo
{
  template<typename DataType_>
  ApplyGainFilter<DataType_>::ApplyGainFilter(int channels) : TypedBaseFilter<DataType_>(2 * channels, channels)
  {
    this->output_delay = 1;
  }

  template<typename DataType_>
  ApplyGainFilter<DataType_>::~ApplyGainFilter() = default;

  template<typename DataType_>
  void ApplyGainFilter<DataType_>::process_impl(std::int64_t size)
  {
    for(int j = 0; j < this->output_port_count; ++j)
    {
      const DataType* a = this->inputs[2 * j];
      const DataType* b = this->inputs[2 * j + 1];
      DataType* y = this->outputs[j];
      loops.multiply(a, b, y, size);
    }
  }

  template class ApplyGainFilter<double>;
}
