#ifndef RUVO_DECIBELS_H
#define RUVO_DECIBELS_H

#include <cmath>

namespace Ruvo
{
  /// The linear factor of a volume in dB: 10^(dB / 20), with the general power.
  template<typename DataType>
  DataType volume_from_db(DataType db)
  {
    return std::pow(DataType(10), db / 20);
  }
}

#endif
