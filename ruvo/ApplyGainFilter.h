#ifndef RUVO_APPLYGAINFILTER_H
#define RUVO_APPLYGAINFILTER_H

#include "ruvo/ParameterSmoother.h"
#include "ruvo/SampleLoops.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// Multiplies each input pair (2j, 2j + 1) into output j; one port carries
  /// the gain, the other the signal. A make-up volume then scales every
  /// channel, and a filter built to mix weighs the result against the
  /// signal port, as a dry/wet filter would: the same bits as a volume
  /// filter and a dry/wet filter after this one, in one pass. Keeps one
  /// sample of output history.
  template<typename DataType_>
  class ApplyGainFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    explicit ApplyGainFilter(int channels, bool mixes = false);
    ~ApplyGainFilter() override;

    /// The make-up's linear factor (1 by default), unchecked, as a volume
    /// filter's. Both setters glide there when a glide factor is set.
    void set_volume(DataType volume);
    void set_volume_db(DataType db);
    /// The factor a glide ends on.
    DataType get_volume() const { return volume.target(); }
    /// The wet weight of a mixing filter (1 by default), as a dry/wet
    /// filter's: [0, 1], else std::out_of_range and the old value kept.
    void set_dry_wet(DataType value);
    DataType get_dry_wet() const { return dry_wet.target(); }
    /// Per-sample factor of the glides' two stages, in [0, 1); 0 (the
    /// default) makes changes jumps, and ends a glide under way.
    void set_glide(DataType factor);

  protected:
    void process_impl(std::int64_t size) override;

  private:
    /// The samples of channel j while a factor glides; returns how many.
    /// The last channel keeps the glides' progress.
    std::int64_t glide_channel(int j, std::int64_t size);

    const bool mixes;
    ParameterSmoother<DataType> volume{1};
    ParameterSmoother<DataType> dry_wet{1};
    const SampleLoops loops = SampleLoops::for_this_processor();
  };
}

#endif
