#ifndef RUVO_DRYWETFILTER_H
#define RUVO_DRYWETFILTER_H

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
    DataType get_dry_wet() const { return dry_wet; }

  protected:
    void process_impl(std::int64_t size) override;

    DataType dry_wet = 1;
  };
}

#endif
