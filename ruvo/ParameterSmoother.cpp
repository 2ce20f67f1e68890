/*
 * Glides parameters towards a goal without steps, the per-sample work being done in next. The
 * first class smooths a value through two stages, and moving tells whether they still differ from
 * the goal. The second wraps it to smooth log(1 - k) for a factor k, and keeps k itself so that a
 * landed glide returns it unrounded.
 */
#include "ruvo/ParameterSmoother.h"

#include <cmath>
#include <stdexcept>

namespace Ruvo
{
  template<typename DataType_>
  ParameterSmoother<DataType_>::ParameterSmoother(DataType value) : goal(value), first(value), second(value)
  {
  }

  template<typename DataType_>
  void ParameterSmoother<DataType_>::set_factor(DataType factor)
  {
    // Negated so that NaN, which fails both comparisons, is rejected too.
    if(!(factor >= 0 && factor < 1))
    {
      throw std::out_of_range("Glide factor must be in [0, 1)");
    }
    this->factor = factor;
    if(factor == 0)
    {
      land();
    }
  }

  template<typename DataType_>
  void ParameterSmoother<DataType_>::jump(DataType value)
  {
    goal = value;
    land();
  }

  template<typename DataType_>
  void ParameterSmoother<DataType_>::move_to(DataType target)
  {
    goal = target;
    // Both stages count: second may equal goal while first still carries motion.
    moving = first != goal || second != goal;
    if(factor == 0)
    {
      land();
    }
  }

  template<typename DataType_>
  void ParameterSmoother<DataType_>::displace(DataType delta)
  {
    first += delta;
    second += delta;
    moving = first != goal || second != goal;
    if(factor == 0)
    {
      land();
    }
  }

  template class ParameterSmoother<double>;

  template<typename DataType_>
  TimeFactorSmoother<DataType_>::TimeFactorSmoother(DataType factor) : factor(factor), log_weight(std::log1p(-factor))
  {
  }

  template<typename DataType_>
  void TimeFactorSmoother<DataType_>::set_glide(DataType glide)
  {
    log_weight.set_factor(glide);
  }

  template<typename DataType_>
  void TimeFactorSmoother<DataType_>::jump(DataType factor)
  {
    this->factor = factor;
    log_weight.jump(std::log1p(-factor));
  }

  template<typename DataType_>
  void TimeFactorSmoother<DataType_>::move_to(DataType factor)
  {
    // At factor 1 the logarithm is minus infinity, and no finite steps lead to or from it.
    const bool both_ends_move = this->factor < 1 && factor < 1;
    this->factor = factor;
    if(both_ends_move)
    {
      log_weight.move_to(std::log1p(-factor));
    }
    else
    {
      log_weight.jump(std::log1p(-factor));
    }
  }

  template<typename DataType_>
  DataType_ TimeFactorSmoother<DataType_>::next()
  {
    const DataType s = log_weight.next();
    // Undoes the logarithm as 1 - e^s: s = log(0.1) gives 0.9.
    return log_weight.settled() ? factor : -std::expm1(s);
  }

  template class TimeFactorSmoother<double>;
}
