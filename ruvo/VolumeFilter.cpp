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
    this->volume.move_to(volume);
  }

  template<typename DataType_>
  void VolumeFilter<DataType_>::set_volume_db(DataType db)
  {
    volume.move_to(std::pow(DataType(10), db / 20));
  }

  template<typename DataType_>
  void VolumeFilter<DataType_>::set_glide(DataType factor)
  {
    volume.set_factor(factor);
  }

  template<typename DataType_>
  void VolumeFilter<DataType_>::process_impl(std::int64_t size)
  {
    const DataType settled = volume.target();
    // Each channel glides alike, from the same start; the local copy stays in registers.
    ParameterSmoother<DataType> glide = volume;
    for(int j = 0; j < this->input_port_count; ++j)
    {
      const DataType* x = this->inputs[j];
      DataType* y = this->outputs[j];
      glide = volume;
      std::int64_t i = 0;
      for(; i < size && !glide.settled(); ++i)
      {
        y[i] = glide.next() * x[i];
      }
      for(; i < size; ++i)
      {
        y[i] = settled * x[i];
      }
    }
    volume = glide;
  }

  template class VolumeFilter<double>;
}
