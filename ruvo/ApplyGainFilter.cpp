/*
 * Multiplies pairs of gain and signal blocks into one output per channel, scaled by a volume and,
 * in a mixing filter, weighed against the plain signal. The setters only hand new targets to two
 * smoothers that all channels share. Each block computes sample by sample while either smoother
 * glides, then gives the remaining samples to SampleLoops with the targets as constants.
 */
#include "ruvo/ApplyGainFilter.h"

#include "ruvo/Decibels.h"
#include "ruvo/DryWetFilter.h"

namespace Ruvo
{
  template<typename DataType_>
  ApplyGainFilter<DataType_>::ApplyGainFilter(int channels, bool mixes)
    : TypedBaseFilter<DataType_>(2 * channels, channels), mixes(mixes)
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
    // Converted before the move, so a glide runs over linear factors, not over decibels.
    volume.move_to(volume_from_db(db));
  }

  template<typename DataType_>
  void ApplyGainFilter<DataType_>::set_dry_wet(DataType value)
  {
    dry_wet.move_to(checked_dry_wet(value));
  }

  template<typename DataType_>
  void ApplyGainFilter<DataType_>::set_glide(DataType factor)
  {
    volume.set_factor(factor);
    dry_wet.set_factor(factor);
  }

  template<typename DataType_>
  void ApplyGainFilter<DataType_>::process_impl(std::int64_t size)
  {
    const DataType v = volume.target();
    const DataType w = dry_wet.target();
    const bool gliding = !volume.settled() || !dry_wet.settled();
    for(int j = 0; j < this->output_port_count; ++j)
    {
      const DataType* gain = this->inputs[2 * j];
      // The product treats both ports alike, but this one is also the dry side of the mix.
      const DataType* signal = this->inputs[2 * j + 1];
      DataType* y = this->outputs[j];
      // If both factors settle after 200 of 512 samples, the loops below compute the last 312; if
      // they don't settle, i equals size and nothing is left.
      const std::int64_t i = gliding ? glide_channel(j, size) : 0;
      if(mixes)
      {
        loops.mix_product(gain + i, signal + i, v, w, y + i, size - i);
      }
      else if(v == 1)
      {
        // A volume of 1 leaves every product as it is: one multiplication.
        loops.multiply(gain + i, signal + i, y + i, size - i);
      }
      else
      {
        loops.scaled_product(gain + i, signal + i, v, y + i, size - i);
      }
    }
  }

  template<typename DataType_>
  std::int64_t ApplyGainFilter<DataType_>::glide_channel(int j, std::int64_t size)
  {
    const DataType* gain = this->inputs[2 * j];
    const DataType* signal = this->inputs[2 * j + 1];
    DataType* y = this->outputs[j];
    // Each channel glides alike, from the same start; the copies stay in
    // registers. A settled factor gives its target, as the separate
    // filters used it.
    ParameterSmoother<DataType> make_up = volume;
    ParameterSmoother<DataType> wet = dry_wet;
    std::int64_t i = 0;
    for(; i < size && !(make_up.settled() && wet.settled()); ++i)
    {
      const DataType made = make_up.next() * (gain[i] * signal[i]);
      if(mixes)
      {
        const DataType w = wet.next();
        // With w = 0.25, made = 0.8 and a signal of 0.4 this gives 0.2 + 0.3 = 0.5.
        y[i] = w * made + (1 - w) * signal[i];
      }
      else
      {
        y[i] = made;
      }
    }
    // Storing the copies any earlier would start the next channel from an advanced glide.
    if(j + 1 == this->output_port_count)
    {
      volume = make_up;
      dry_wet = wet;
    }
    return i;
  }

  template class ApplyGainFilter<double>;
}
