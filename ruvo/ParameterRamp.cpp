/*
 * Eases a value from start to end along half a cosine period, computing each value from its step
 * index, so that rounding errors do not add up along the ramp.
 */
#include "ruvo/ParameterRamp.h"

#include <cmath>

namespace Ruvo
{
  template<typename DataType_>
  ParameterRamp<DataType_>::ParameterRamp(DataType value) : start(value), end(value)
  {
  }

  template<typename DataType_>
  void ParameterRamp<DataType_>::jump(DataType value)
  {
    start = value;
    end = value;
    length = 0;
    position = 0;
  }

  template<typename DataType_>
  void ParameterRamp<DataType_>::ramp_to(DataType target, std::int64_t samples)
  {
    // A move during a ramp starts where the last sample was.
    start = position == 0 ? start : at(position);
    end = target;
    length = samples > 0 ? samples : 0;
    position = 0;
    if(length == 0)
    {
      // Position stays 0 here and the next ramp_to then takes start as the value reached, so start
      // must already hold the target.
      start = target;
    }
  }

  template<typename DataType_>
  DataType_ ParameterRamp<DataType_>::at(std::int64_t step) const
  {
    if(step >= length)
    {
      return end;
    }
    const DataType pi = DataType(3.14159265358979323846);
    const DataType fraction = (1 - std::cos(pi * static_cast<DataType>(step) / static_cast<DataType>(length))) / 2;
    // Step 50 of 100 has a cosine of about 0, so a fraction of about 0.5.
    return start + (end - start) * fraction;
  }

  template class ParameterRamp<double>;
}
