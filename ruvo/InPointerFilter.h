#ifndef RUVO_INPOINTERFILTER_H
#define RUVO_INPOINTERFILTER_H

#include <cstdint>
#include <vector>

#include "ruvo/SampleLoops.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// Source that streams blocks out of an external array it does not own.
  /// Planar (interleaved false): rows are channels, columns samples.
  /// Interleaved: rows are sample frames, columns channels.
  /// Samples past the end of the array read as 0.
  template<typename DataType_>
  class InPointerFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    InPointerFilter(const DataType* array, int rows, std::int64_t columns, bool interleaved);
    ~InPointerFilter() override;

    /// Points at a new array of size samples per channel and starts reading it from 0.
    void set_pointer(const DataType* array, std::int64_t size);
    /// Planar only: channel c reads rows[c], of size samples each, from 0.
    void set_pointers(const DataType* const* rows, std::int64_t size);

  protected:
    void process_impl(std::int64_t count) override;

    std::int64_t offset = 0;
    const DataType* array;
    std::int64_t array_size;
    int channels;
    bool interleaved;
    /// Where each planar channel starts.
    std::vector<const DataType*> starts;

  private:
    const SampleLoops loops = SampleLoops::for_this_processor();
  };
}

#endif
