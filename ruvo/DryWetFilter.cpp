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
    const DataType settled = dry_wet.target();
    // Each channel glides alike, from the same start; the local copy stays in registers.
    ParameterSmoother<DataType> glide = dry_wet;
    for(int j = 0; j < this->output_port_count; ++j)
    {
      const DataType* wet = this->inputs[2 * j];
      const DataType* dry = this->inputs[2 * j + 1];
      DataType* y = this->outputs[j];
      glide = dry_wet;
      std::int64_t i = 0;
      for(; i < size && !glide.settled(); ++i)
      {
        const DataType w = glide.next();
        y[i] = w * wet[i] + (1 - w) * dry[i];
      }
      for(; i < size; ++i)
      {
        y[i] = settled * wet[i] + (1 - settled) * dry[i];
      }
    }
    dry_wet = glide;
  }

  template class DryWetFilter<double>;
}
