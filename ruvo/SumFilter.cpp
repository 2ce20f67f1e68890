/*
 * Sums two input blocks sample by sample into one output block, using the loops picked for the
 * processor, and instantiates the template for double.
 */
#include "ruvo/SumFilter.h"

namespace Ruvo
{
  template<typename DataType_>
  SumFilter<DataType_>::SumFilter() : TypedBaseFilter<DataType_>(2, 1)
  {
  }

  template<typename DataType_>
  SumFilter<DataType_>::~SumFilter() = default;

  template<typename DataType_>
  void SumFilter<DataType_>::process_impl(std::int64_t size)
  {
    const DataType* a = this->inputs[0];
    const DataType* b = this->inputs[1];
    DataType* y = this->outputs[0];
    loops.add(a, b, y, size);
  }

  template class SumFilter<double>;
}
