#include "ruvo/DryWetFilter.h"

#include <stdexcept>

namespace Ruvo
{
  template<typename DataType_>
  DryWetFilter<DataType_>::DryWetFilter(int channels) : TypedBaseFilter<DataType_>(2 * channels, channels)
  {
  }

  template<typename DataType_>
  DryWetFilter<DataType_>::~DryWetFilter() = default;

  template<typename DataType_>
  void DryWetFilter<DataType_>::set_dry_wet(DataType value)
  {
    if(value < 0 || value > 1)
    {
      throw std::out_of_range("Dry/wet must be a value between 0 and 1");
    }
    dry_wet.move_to(value);
  }

  template<typename DataType_>
  void DryWetFilter<DataType_>::set_glide(DataType factor)
  {
    dry_wet.set_factor(factor);
  }

  template<typename DataType_>
  void DryWetFilter<DataType_>::process_impl(std::int64_t size)
  {
    std::int64_t i = 0;
    for(; i < size && !dry_wet.settled(); ++i)
    {
      const DataType w = dry_wet.next();
      for(int j = 0; j < this->output_port_count; ++j)
      {
        this->outputs[j][i] = w * this->inputs[2 * j][i] + (1 - w) * this->inputs[2 * j + 1][i];
      }
    }
    const DataType dry_wet = this->dry_wet.target();
    for(int j = 0; j < this->output_port_count; ++j)
    {
      const DataType* wet = this->inputs[2 * j];
      const DataType* dry = this->inputs[2 * j + 1];
      DataType* y = this->outputs[j];
      for(std::int64_t k = i; k < size; ++k)
      {
        y[k] = dry_wet * wet[k] + (1 - dry_wet) * dry[k];
      }
    }
  }

  template class DryWetFilter<double>;
}
