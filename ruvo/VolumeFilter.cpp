/*
 * Multiplies each input sample by one linear factor and writes it to the output port of the same
 * number; the setters only store that factor, which process_impl reads once per call.
 */
#include "ruvo/VolumeFilter.h"

#include <cmath>

namespace Ruvo
{
  template<typename DataType_>
  VolumeFilter<DataType_>::VolumeFilter(int channels) : TypedBaseFilter<DataType_>(channels, channels)
  {
  }

  template<typename DataType_>
  VolumeFilter<DataType_>::~VolumeFilter() = default;

  template<typename DataType_>
  void VolumeFilter<DataType_>::set_volume(DataType volume)
  {
    this->volume = volume;
  }

  template<typename DataType_>
  void VolumeFilter<DataType_>::set_volume_db(DataType db)
  {
    // Twenty decibels are a factor of ten: 0 gives 1, 20 gives 10 and -20 gives 0.1.
    volume = std::pow(DataType(10), db / 20);
  }

  template<typename DataType_>
  void VolumeFilter<DataType_>::process_impl(std::int64_t size)
  {
    const DataType volume = this->volume;
    for(int j = 0; j < this->input_port_count; ++j)
    {
      const DataType* x = this->inputs[j];
      DataType* y = this->outputs[j];
      for(std::int64_t i = 0; i < size; ++i)
      {
        y[i] = volume * x[i];
      }
    }
  }

  template class VolumeFilter<double>;
}
