#ifndef RUVO_DIFFERENCEFILTER_H
#define RUVO_DIFFERENCEFILTER_H

#include "ruvo/SampleLoops.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// Subtracts input 1 from input 0 into its single output. For every number
  /// these are the bits of −1 times input 1 added to input 0 (a NaN may
  /// differ in sign), in one pass instead of two.
  template<typename DataType_>
  class DifferenceFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    DifferenceFilter();
    ~DifferenceFilter() override;

  protected:
    void process_impl(std::int64_t size) override;

  private:
    const SampleLoops loops = SampleLoops::for_this_processor();
  };
}

#endif
