#include "ruvo/ApplyGainFilter.h"

#include "ruvo/Decibels.h"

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
  void ApplyGainFilter<DataType_>::set_volume(DataType volume)
  {
    this->volume.move_to(volume);
  }

  template<typename DataType_>
  void ApplyGainFilter<DataType_>::set_volume_db(DataType db)
  {
    volume.move_to(volume_from_db(db));
  }

  template<typename DataType_>
  void ApplyGainFilter<DataType_>::set_glide(DataType factor)
  {
    volume.set_factor(factor);
  }

  template<typename DataType_>
  void ApplyGainFilter<DataType_>::process_impl(std::int64_t size)
  {
    const DataType settled = volume.target();
    const bool gliding = !volume.settled();
    for(int j = 0; j < this->output_port_count; ++j)
    {
      const DataType* a = this->inputs[2 * j];
      const DataType* b = this->inputs[2 * j + 1];
      DataType* y = this->outputs[j];
      const std::int64_t i = gliding ? glide_channel(j, size) : 0;
      // A volume of 1 leaves every product as it is: one multiplication.
      if(settled == 1)
      {
        loops.multiply(a + i, b + i, y + i, size - i);
      }
      else
      {
        loops.scaled_product(a + i, b + i, settled, y + i, size - i);
      }
    }
  }

  template<typename DataType_>
  std::int64_t ApplyGainFilter<DataType_>::glide_channel(int j, std::int64_t size)
  {
    const DataType* a = this->inputs[2 * j];
    const DataType* b = this->inputs[2 * j + 1];
    DataType* y = this->outputs[j];
    // Each channel glides alike, from the same start; the copy stays in registers.
    ParameterSmoother<DataType> glide = volume;
    std::int64_t i = 0;
    for(; i < size && !glide.settled(); ++i)
    {
      y[i] = glide.next() * (a[i] * b[i]);
    }
    if(j + 1 == this->output_port_count)
    {
      volume = glide;
    }
    return i;
  }

  template class ApplyGainFilter<double>;
}
