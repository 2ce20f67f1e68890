#include "ruvo/VolumeFilter.h"

#include <algorithm>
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
    this->volume.jump(volume);
  }

  template<typename DataType_>
  void VolumeFilter<DataType_>::set_volume_db(DataType db)
  {
    volume.jump(std::pow(DataType(10), db / 20));
  }

  template<typename DataType_>
  void VolumeFilter<DataType_>::ramp_volume_db(DataType db, std::int64_t samples)
  {
    volume.ramp_to(std::pow(DataType(10), db / 20), samples);
  }

  template<typename DataType_>
  void VolumeFilter<DataType_>::end_ramp()
  {
    volume.finish();
  }

  template<typename DataType_>
  void VolumeFilter<DataType_>::process_impl(std::int64_t size)
  {
    const std::int64_t ramped = std::min(size, volume.remaining());
    const DataType settled = volume.target();
    for(int j = 0; j < this->input_port_count; ++j)
    {
      const DataType* x = this->inputs[j];
      DataType* y = this->outputs[j];
      for(std::int64_t i = 0; i < ramped; ++i)
      {
        y[i] = volume.ahead(i) * x[i];
      }
      for(std::int64_t i = ramped; i < size; ++i)
      {
        y[i] = settled * x[i];
      }
    }
    volume.advance(ramped);
  }

  template class VolumeFilter<double>;
}
