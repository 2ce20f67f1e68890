/*
 * Copies successive input blocks into caller-owned memory, one after the other, with a running
 * offset as the only state that process_impl changes. The constructor takes the shape from
 * PointerLayout, and either setter swaps the destination and rewinds the offset. Planar data is
 * written through the per-channel pointers in starts, interleaved data through array alone.
 */
#include "ruvo/OutPointerFilter.h"

#include <algorithm>

#include "ruvo/PointerLayout.h"

namespace Ruvo
{
  template<typename DataType_>
  OutPointerFilter<DataType_>::OutPointerFilter(DataType* array, int rows, std::int64_t columns, bool interleaved)
    : TypedBaseFilter<DataType_>(PointerLayout::of(rows, columns, interleaved).channels, 0),
      array(array),
      array_size(PointerLayout::of(rows, columns, interleaved).array_size),
      channels(PointerLayout::of(rows, columns, interleaved).channels),
      interleaved(interleaved),
      starts(static_cast<std::size_t>(channels))
  {
    set_pointer(array, array_size);
  }

  template<typename DataType_>
  OutPointerFilter<DataType_>::~OutPointerFilter() = default;

  template<typename DataType_>
  void OutPointerFilter<DataType_>::set_pointer(DataType* array, std::int64_t size)
  {
    this->array = array;
    array_size = size;
    offset = 0;
    for(int c = 0; c < channels; ++c)
    {
      starts[c] = array == nullptr ? nullptr : array + c * size;
    }
  }

  template<typename DataType_>
  void OutPointerFilter<DataType_>::set_pointers(DataType* const* rows, std::int64_t size)
  {
    array = nullptr;
    array_size = size;
    offset = 0;
    std::copy_n(rows, channels, starts.begin());
  }

  template<typename DataType_>
  void OutPointerFilter<DataType_>::process_impl(std::int64_t count)
  {
    const std::int64_t remaining = PointerLayout::remaining(count, array_size, offset);
    const auto& inputs = this->inputs;
    if(remaining > 0)
    {
      if(!interleaved)
      {
        for(int c = 0; c < channels; ++c)
        {
          loops.copy(inputs[c], starts[c] + offset, remaining);
        }
      }
      else
      {
        for(std::int64_t i = 0; i < remaining; ++i)
        {
          for(int c = 0; c < channels; ++c)
          {
            // For 2 channels at offset 3, sample i = 1 of channel 1 goes to index (3 + 1) * 2 + 1
            // = 9.
            array[(offset + i) * channels + c] = inputs[c][i];
          }
        }
      }
    }
    // Counts the dropped samples too: with room for 100 and blocks of 32, the fourth block writes
    // 4, the offset becomes 128, and later blocks get remaining 0.
    offset += count;
  }

  template class OutPointerFilter<double>;
}
