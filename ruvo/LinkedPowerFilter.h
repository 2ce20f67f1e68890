#ifndef RUVO_LINKEDPOWERFILTER_H
#define RUVO_LINKEDPOWERFILTER_H

#include "ruvo/PowerFilter.h"

namespace Ruvo
{
  /// One running power for all its input channels together:
  /// y[i] = m·y[i−1] + mean over c of (1 − m)·x_c[i]², on one output.
  /// With one channel it is PowerFilter, bit for bit; with equal channels
  /// it gives the power of any one of them (a sum of equal terms and its
  /// division by the count are exact for two channels).
  template<typename DataType_>
  class LinkedPowerFilter : public PowerFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    explicit LinkedPowerFilter(int channels);
    ~LinkedPowerFilter() override;

  protected:
    void process_impl(std::int64_t size) override;

  private:
    /// The recursion over one block, with mean(m, i) the mean weighted square at sample i.
    template<typename Mean>
    void follow(const Mean& mean, std::int64_t size);
  };
}

#endif
