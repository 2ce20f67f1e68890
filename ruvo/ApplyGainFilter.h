#ifndef RUVO_APPLYGAINFILTER_H
#define RUVO_APPLYGAINFILTER_H

#include "ruvo/SampleLoops.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// Multiplies each input pair (2j, 2j + 1) into output j; one port carries
  /// the gain, the other the signal. Keeps one sample of output history.
  template<typename DataType_>
  class ApplyGainFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    explicit ApplyGainFilter(int channels);
    ~ApplyGainFilter() override;

  protected:
    void process_impl(std::int64_t size) override;

  private:
    const SampleLoops loops = SampleLoops::for_this_processor();
  };
}

#endif
