/*
 * Declares a filter with two inputs and one output that leaves port storage to its typed base and
 * picks its sample loops at construction.
 */
#ifndef RUVO_SUMFILTER_H
#define RUVO_SUMFILTER_H

#include "ruvo/SampleLoops.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// Adds input 0 and input 1 into its single output.
  template<typename DataType_>
  class SumFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    SumFilter();
    ~SumFilter() override;

  protected:
    void process_impl(std::int64_t size) override;

  private:
    const SampleLoops loops = SampleLoops::for_this_processor();
  };
}

#endif
