/*
 * Copies the next count samples per channel from the caller's memory to the outputs, pads with
 * zeros and keeps its read position in offset between blocks. Planar data is read through the
 * per-channel pointers in starts, interleaved data through array; both setters rewind offset.
 */
#include "ruvo/InPointerFilter.h"

#include <algorithm>

#include "ruvo/PointerLayout.h"

namespace Ruvo
{
  template<typename DataType_>
  InPointerFilter<DataType_>::InPointerFilter(const DataType* array, int rows, std::int64_t columns, bool interleaved)
    : TypedBaseFilter<DataType_>(0, PointerLayout::of(rows, columns, interleaved).channels),
      array(array),
      array_size(PointerLayout::of(rows, columns, interleaved).array_size),
      channels(PointerLayout::of(rows, columns, interleaved).channels),
      interleaved(interleaved),
      starts(static_cast<std::size_t>(channels))
  {
    set_pointer(array, array_size);
  }

  template<typename DataType_>
  InPointerFilter<DataType_>::~InPointerFilter() = default;

  template<typename DataType_>
  void InPointerFilter<DataType_>::set_pointer(const DataType* array, std::int64_t size)
  {
    this->array = array;
    array_size = size;
    offset = 0;
    for(int c = 0; c < channels; ++c)
    {
      // Planar channels lie end to end: with size 100, channel 2 starts at array + 200.
      starts[c] = array == nullptr ? nullptr : array + c * size;
    }
  }

  template<typename DataType_>
  void InPointerFilter<DataType_>::set_pointers(const DataType* const* rows, std::int64_t size)
  {
    array = nullptr;
    array_size = size;
    offset = 0;
    // Copies the row pointers, not the samples, which must stay valid while blocks read them; rows
    // must hold one pointer per channel.
    std::copy_n(rows, channels, starts.begin());
  }

  template<typename DataType_>
  void InPointerFilter<DataType_>::process_impl(std::int64_t count)
  {
    const std::int64_t remaining = PointerLayout::remaining(count, array_size, offset);
    auto& outputs = this->outputs;
    if(!interleaved)
    {
      for(int c = 0; c < channels; ++c)
      {
        if(remaining > 0)
        {
          loops.copy(starts[c] + offset, outputs[c], remaining);
        }
        std::fill(outputs[c] + remaining, outputs[c] + count, DataType(0));
      }
    }
    else
    {
      for(std::int64_t i = 0; i < remaining; ++i)
      {
        for(int c = 0; c < channels; ++c)
        {
          // At offset 10 with 2 channels, i = 3 and c = 1 read array[27].
          outputs[c][i] = array[(offset + i) * channels + c];
        }
      }
      for(int c = 0; c < channels; ++c)
      {
        std::fill(outputs[c] + remaining, outputs[c] + count, DataType(0));
      }
    }
    // Advances by the full count even when fewer samples were left, so offset can pass array_size.
    offset += count;
  }

  template class InPointerFilter<double>;
}
