#ifndef RUVO_DRYWETFILTER_H
#define RUVO_DRYWETFILTER_H

#include "ruvo/ParameterRamp.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// Cross-fades each pair into output j: port 2j is the wet (processed)
  /// input, port 2j + 1 the dry one; dry_wet is the weight of the wet input.
  template<typename DataType_>
  class DryWetFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    explicit DryWetFilter(int channels);
    ~DryWetFilter() override;

    /// Accepts [0, 1]; throws std::out_of_range otherwise and keeps the old value.
    void set_dry_wet(DataType value);
    /// The same, reached linearly over the next samples samples.
    void ramp_dry_wet(DataType value, std::int64_t samples);
    /// Cuts a ramp under way short: the new value holds from the next sample.
    void end_ramp();
    /// The weight once any ramp is over.
    DataType get_dry_wet() const { return dry_wet.target(); }

  protected:
    void process_impl(std::int64_t size) override;

    ParameterRamp<DataType> dry_wet{1};
  };
}

#endif
