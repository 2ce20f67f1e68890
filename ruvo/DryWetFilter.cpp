#include "ruvo/DryWetFilter.h"

#include <algorithm>
#include <stdexcept>

namespace Ruvo
{
  namespace
  {
    template<typename DataType>
    DataType checked_weight(DataType value)
    {
      if(value < 0 || value > 1)
      {
        throw std::out_of_range("Dry/wet must be a value between 0 and 1");
      }
      return value;
    }
  }

  template<typename DataType_>
  DryWetFilter<DataType_>::DryWetFilter(int channels) : TypedBaseFilter<DataType_>(2 * channels, channels)
  {
  }

  template<typename DataType_>
  DryWetFilter<DataType_>::~DryWetFilter() = default;

  template<typename DataType_>
  void DryWetFilter<DataType_>::set_dry_wet(DataType value)
  {
    dry_wet.jump(checked_weight(value));
  }

  template<typename DataType_>
  void DryWetFilter<DataType_>::ramp_dry_wet(DataType value, std::int64_t samples)
  {
    dry_wet.ramp_to(checked_weight(value), samples);
  }

  template<typename DataType_>
  void DryWetFilter<DataType_>::end_ramp()
  {
    dry_wet.finish();
  }

  template<typename DataType_>
  void DryWetFilter<DataType_>::process_impl(std::int64_t size)
  {
    const std::int64_t ramped = std::min(size, dry_wet.remaining());
    const DataType settled = dry_wet.target();
    for(int j = 0; j < this->output_port_count; ++j)
    {
      const DataType* wet = this->inputs[2 * j];
      const DataType* dry = this->inputs[2 * j + 1];
      DataType* y = this->outputs[j];
      for(std::int64_t i = 0; i < ramped; ++i)
      {
        const DataType w = dry_wet.ahead(i);
        y[i] = w * wet[i] + (1 - w) * dry[i];
      }
      for(std::int64_t i = ramped; i < size; ++i)
      {
        y[i] = settled * wet[i] + (1 - settled) * dry[i];
      }
    }
    dry_wet.advance(ramped);
  }

  template class DryWetFilter<double>;
}
