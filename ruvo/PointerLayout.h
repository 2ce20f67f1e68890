#ifndef RUVO_POINTERLAYOUT_H
#define RUVO_POINTERLAYOUT_H

#include <algorithm>
#include <cstdint>

namespace Ruvo
{
  /// Shape of an external rows × columns array as seen by the endpoints.
  struct PointerLayout
  {
    int channels;
    std::int64_t array_size;

    static PointerLayout of(int rows, std::int64_t columns, bool interleaved)
    {
      return interleaved ? PointerLayout{static_cast<int>(columns), rows} : PointerLayout{rows, columns};
    }

    /// Samples per channel the array still holds after offset, capped at count.
    static std::int64_t remaining(std::int64_t count, std::int64_t array_size, std::int64_t offset)
    {
      return std::max<std::int64_t>(0, std::min(count, array_size - offset));
    }
  };
}

#endif
