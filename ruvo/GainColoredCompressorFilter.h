#ifndef RUVO_GAINCOLOREDCOMPRESSORFILTER_H
#define RUVO_GAINCOLOREDCOMPRESSORFILTER_H

#include <atomic>
#include <cstdint>

#include "ruvo/GainFilter.h"

namespace Ruvo
{
  /// Soft-knee compressor curve with a bell-shaped colour term around the
  /// threshold, on a threshold-normalised power input. The gain never
  /// exceeds max_gain: below a slope of 1 the curve expands without bound.
  template<typename DataType_>
  class GainColoredCompressorFilter : public GainFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    GainColoredCompressorFilter(int channels, std::uint64_t table_size, std::uint64_t table_resolution);
    ~GainColoredCompressorFilter() override;

    /// Knee width in dB², > 0.
    void set_softness(DataType softness);
    DataType get_softness() const { return softness.load(std::memory_order_relaxed); }
    /// Bell height in linear gain at the threshold; any value.
    void set_color(DataType color);
    DataType get_color() const { return color.load(std::memory_order_relaxed); }
    /// Bell narrowness in 1/dB², > 0.
    void set_quality(DataType quality);
    DataType get_quality() const { return quality.load(std::memory_order_relaxed); }

    /// +40 dB, the largest boost the effect offers on purpose (its make-up maximum).
    static constexpr DataType max_gain = 100;

    DataType compute_gain(DataType x) const override;
    DataType gain_ceiling() const override { return max_gain; }

  protected:
    // Read by the worker while a setter may write them.
    std::atomic<DataType> softness = DataType(0.0001);
    std::atomic<DataType> color = 0;
    std::atomic<DataType> quality = 0;
  };
}

#endif
