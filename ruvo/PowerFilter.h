#ifndef RUVO_POWERFILTER_H
#define RUVO_POWERFILTER_H

#include "ruvo/ParameterSmoother.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// Running power of each channel: y[i] = m·y[i−1] + (1 − m)·x[i]².
  /// The previous output lives in the one-sample output history; a history
  /// left non-finite by a block is replaced by the initial value before the
  /// next one.
  template<typename DataType_>
  class PowerFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    explicit PowerFilter(int channels);
    ~PowerFilter() override;

    /// Accepts [0, 1); throws std::out_of_range otherwise and keeps the old
    /// value. Glides there when a glide factor is set.
    void set_memory(DataType memory);
    /// The factor a glide ends on.
    DataType get_memory() const { return memory.target(); }
    /// Per-sample factor of the glide's two stages, in [0, 1); 0 (the
    /// default) makes changes jumps, and ends a glide under way.
    void set_glide(DataType factor);

  protected:
    void process_impl(std::int64_t size) override;

    TimeFactorSmoother<DataType> memory{0};

  private:
    /// The samples of channel x → y while the memory glides, from previous,
    /// left there at the end; returns how many. The last channel keeps the
    /// glide's progress.
    std::int64_t glide_channel(const DataType* x, DataType* y, std::int64_t size, DataType& previous,
                               bool last_channel);
  };
}

#endif
