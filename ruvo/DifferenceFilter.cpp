/*
 * Hands each block to one subtract loop, input 0 minus input 1, through a base built with two
 * input ports and one output port.
 */
#include "ruvo/DifferenceFilter.h"

namespace Ruvo
{
  template<typename DataType_>
  DifferenceFilter<DataType_>::DifferenceFilter() : TypedBaseFilter<DataType_>(2, 1)
  {
  }

  template<typename DataType_>
  DifferenceFilter<DataType_>::~DifferenceFilter() = default;

  template<typename DataType_>
  void DifferenceFilter<DataType_>::process_impl(std::int64_t size)
  {
    loops.subtract(this->inputs[0], this->inputs[1], this->outputs[0], size);
  }

  template class DifferenceFilter<double>;
}
