/*
 * Blends wet and dry input pairs by one weight that all channels share. The setters only act on
 * the smoother; a block first runs its gliding samples one by one through glide_channel, then
 * mixes the rest at the target weight in one loop call. The smoother's progress is stored once per
 * block, with the last channel.
 */
#include "ruvo/DryWetFilter.h"

#include <stdexcept>

namespace Ruvo
{
  template<typename DataType>
  DataType checked_dry_wet(DataType value)
  {
    if(value < 0 || value > 1)
    {
      throw std::out_of_range("Dry/wet must be a value between 0 and 1");
    }
    return value;
  }

  template double checked_dry_wet(double value);

  template<typename DataType_>
  DryWetFilter<DataType_>::DryWetFilter(int channels) : TypedBaseFilter<DataType_>(2 * channels, channels)
  {
  }

  template<typename DataType_>
  DryWetFilter<DataType_>::~DryWetFilter() = default;

  template<typename DataType_>
  void DryWetFilter<DataType_>::set_dry_wet(DataType value)
  {
    dry_wet.move_to(checked_dry_wet(value));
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
    const bool gliding = !dry_wet.settled();
    for(int j = 0; j < this->output_port_count; ++j)
    {
      const DataType* wet = this->inputs[2 * j];
      const DataType* dry = this->inputs[2 * j + 1];
      DataType* y = this->outputs[j];
      // The glide may settle inside the block: if it ends after 100 of 512 samples, i is 100 and
      // mix handles the other 412. When nothing glides, mix gets the whole block.
      const std::int64_t i = gliding ? glide_channel(wet, dry, y, size, j + 1 == this->output_port_count) : 0;
      loops.mix(wet + i, dry + i, settled, y + i, size - i);
    }
  }

  template<typename DataType_>
  std::int64_t DryWetFilter<DataType_>::glide_channel(const DataType* wet, const DataType* dry, DataType* y,
                                                      std::int64_t size, bool last_channel)
  {
    // Each channel glides alike, from the same start; the copy stays in registers.
    ParameterSmoother<DataType> glide = dry_wet;
    std::int64_t i = 0;
    for(; i < size && !glide.settled(); ++i)
    {
      const DataType w = glide.next();
      y[i] = w * wet[i] + (1 - w) * dry[i];
    }
    // Storing the copy any earlier would start the next channel further along the glide.
    if(last_channel)
    {
      dry_wet = glide;
    }
    return i;
  }

  template class DryWetFilter<double>;
}
