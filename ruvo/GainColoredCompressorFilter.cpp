/*
 * Supplies the compressor curve that the base class tabulates or evaluates directly. Each setter
 * stores its parameter and requests a rebuild; compute_gain then reads the parameters on the
 * worker while the table fills, and on the processing thread until it is done.
 */
#include "ruvo/GainColoredCompressorFilter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Ruvo
{
  template<typename DataType_>
  GainColoredCompressorFilter<DataType_>::GainColoredCompressorFilter(int channels, std::uint64_t table_size,
                                                                      std::uint64_t table_resolution)
    : GainFilter<DataType_>(channels, table_size, table_resolution)
  {
    // The base constructor cannot do this, since compute_gain is still pure virtual there.
    this->rebuild_table();
  }

  template<typename DataType_>
  GainColoredCompressorFilter<DataType_>::~GainColoredCompressorFilter()
  {
    // The worker calls compute_gain: its last rebuild must end before this part goes.
    this->wait_for_rebuild();
  }

  template<typename DataType_>
  void GainColoredCompressorFilter<DataType_>::set_softness(DataType softness)
  {
    if(softness <= 0)
    {
      throw std::out_of_range("Softness factor must be strictly positive value");
    }
    // Stored before the request: the flag exchange there publishes this relaxed store, so a pass
    // that sees the restart also sees the new value.
    this->softness.store(softness, std::memory_order_relaxed);
    this->request_rebuild();
  }

  template<typename DataType_>
  void GainColoredCompressorFilter<DataType_>::set_color(DataType color)
  {
    this->color.store(color, std::memory_order_relaxed);
    this->request_rebuild();
  }

  template<typename DataType_>
  void GainColoredCompressorFilter<DataType_>::set_quality(DataType quality)
  {
    if(quality <= 0)
    {
      throw std::out_of_range("Quality factor must be a strictly positive value");
    }
    this->quality.store(quality, std::memory_order_relaxed);
    this->request_rebuild();
  }

  template<typename DataType_>
  DataType_ GainColoredCompressorFilter<DataType_>::compute_gain(DataType x) const
  {
    if(x == 0)
    {
      // log10(0) is minus infinity, which would make K + L a NaN.
      return 1;
    }
    const DataType ratio = this->ratio.load(std::memory_order_relaxed);
    const DataType L = std::log10(x) * 10;
    const DataType Q = L * L;
    const DataType K = std::sqrt(Q + softness.load(std::memory_order_relaxed));
    // Well below the threshold K cancels L and g is near 1; well above it K + L nears 2L. For x =
    // 100 and ratio 4, L is 20, e about -0.75 and g about 0.178, or 15 dB down.
    const DataType e = (((K + L) / -40) * (ratio - 1)) / ratio;
    const DataType g = std::pow(DataType(10), e);
    const DataType b = std::exp(-(Q * quality.load(std::memory_order_relaxed)));
    // Every gain up to the ceiling keeps its bits.
    return std::min(g + b * color.load(std::memory_order_relaxed), max_gain);
  }

  template class GainColoredCompressorFilter<double>;
}
