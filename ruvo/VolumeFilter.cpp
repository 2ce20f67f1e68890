/*
 * Scales each channel by a volume set as a linear factor or in decibels. While the volume glides,
 * the start of a block is multiplied sample by sample by the smoother's next value; the rest goes
 * through the scaling loop at the target factor.
 */
#include "ruvo/VolumeFilter.h"

#include "ruvo/Decibels.h"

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
    volume.move_to(volume_from_db(db));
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
    const bool gliding = !volume.settled();
    for(int j = 0; j < this->input_port_count; ++j)
    {
      const DataType* x = this->inputs[j];
      DataType* y = this->outputs[j];
      // With 512 samples and a glide that settles after 100, 412 remain for the plain loop; a
      // glide that outlasts the block leaves none.
      const std::int64_t i = gliding ? glide_channel(x, y, size, j + 1 == this->input_port_count) : 0;
      loops.scale(x + i, settled, y + i, size - i);
    }
  }

  template<typename DataType_>
  std::int64_t VolumeFilter<DataType_>::glide_channel(const DataType* x, DataType* y, std::int64_t size,
                                                      bool last_channel)
  {
    // Each channel glides alike, from the same start; the copy stays in registers.
    ParameterSmoother<DataType> glide = volume;
    std::int64_t i = 0;
    for(; i < size && !glide.settled(); ++i)
    {
      y[i] = glide.next() * x[i];
    }
    if(last_channel)
    {
      // Storing it after an earlier channel would start the next ones further along the glide.
      volume = glide;
    }
    return i;
  }

  template class VolumeFilter<double>;
}
