#ifndef RUVO_OUTPOINTERFILTER_H
#define RUVO_OUTPOINTERFILTER_H

#include <cstdint>
#include <vector>

#include "ruvo/SampleLoops.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// Sink that streams its input blocks into an external array it does not
  /// own; the layouts are those of InPointerFilter. Samples that do not fit
  /// in the rest of the array are dropped.
  template<typename DataType_>
  class OutPointerFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    OutPointerFilter(DataType* array, int rows, std::int64_t columns, bool interleaved);
    ~OutPointerFilter() override;

    /// Points at a new array of size samples per channel and starts writing it from 0.
    void set_pointer(DataType* array, std::int64_t size);
    /// Planar only: channel c writes rows[c], of size samples each, from 0.
    void set_pointers(DataType* const* rows, std::int64_t size);

  protected:
    void process_impl(std::int64_t count) override;

    std::int64_t offset = 0;
    DataType* array;
    std::int64_t array_size;
    int channels;
    bool interleaved;
    /// Where each planar channel starts.
    std::vector<DataType*> starts;

  private:
    const SampleLoops loops = SampleLoops::for_this_processor();
  };
}

#endif
