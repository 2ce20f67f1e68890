#ifndef RUVO_DRYWETFILTER_H
#define RUVO_DRYWETFILTER_H

#include "ruvo/ParameterSmoother.h"
#include "ruvo/SampleLoops.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// A dry/wet weight: value when it lies in [0, 1] (a NaN passes, as it
  /// always has); throws std::out_of_range otherwise.
  template<typename DataType>
  DataType checked_dry_wet(DataType value);

  /// Cross-fades each pair into output j: port 2j is the wet (processed)
  /// input, port 2j + 1 the dry one; dry_wet is the weight of the wet input.
  template<typename DataType_>
  class DryWetFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    explicit DryWetFilter(int channels);
    ~DryWetFilter() override;

    /// Accepts [0, 1]; throws std::out_of_range otherwise and keeps the old
    /// value. Glides there when a glide factor is set.
    void set_dry_wet(DataType value);
    /// The weight a glide ends on.
    DataType get_dry_wet() const { return dry_wet.target(); }
    /// Per-sample factor of the glide's two stages, in [0, 1); 0 (the
    /// default) makes changes jumps, and ends a glide under way.
    void set_glide(DataType factor);

  protected:
    void process_impl(std::int64_t size) override;

    ParameterSmoother<DataType> dry_wet{1};

  private:
    /// The samples of one channel while the weight glides; returns how
    /// many. The last channel keeps the glide's progress.
    std::int64_t glide_channel(const DataType* wet, const DataType* dry, DataType* y, std::int64_t size,
                               bool last_channel);

    const SampleLoops loops = SampleLoops::for_this_processor();
  };
}

#endif
