#ifndef RUVO_PARAMETERSMOOTHER_H
#define RUVO_PARAMETERSMOOTHER_H

namespace Ruvo
{
  /// A filter parameter that follows its target through two one-pole stages
  /// in series (critically damped), so that a move, or a burst of them such
  /// as dense automation, arrives without a step or a corner. Within a
  /// billionth of the target (relative to 1 + |target|) it lands on the
  /// target exactly and stays there. A factor of 0 jumps. Only samples
  /// count, so where blocks split never changes a value.
  template<typename DataType_>
  class ParameterSmoother
  {
  public:
    using DataType = DataType_;

    explicit ParameterSmoother(DataType value);

    /// Each stage's per-sample factor, exp(−1 / (time · rate)); throws
    /// std::out_of_range outside [0, 1) and keeps the old one.
    void set_factor(DataType factor);
    /// The value from the next sample on.
    void jump(DataType value);
    /// Glides from the value reached to target.
    void move_to(DataType target);
    /// Shifts the value by delta at once, keeping its motion and its target,
    /// which it glides back to.
    void displace(DataType delta);

    bool settled() const { return !moving; }
    DataType target() const { return goal; }
    /// The value of the last sample given.
    DataType value() const { return second; }
    /// The value at the next sample, moving on by one. Inline: a filter's
    /// loop keeps a local copy in registers.
    DataType next()
    {
      if(!moving)
      {
        return goal;
      }
      first = factor * first + (1 - factor) * goal;
      second = factor * second + (1 - factor) * first;
      const DataType tolerance = DataType(1e-9) * (1 + (goal < 0 ? -goal : goal));
      // NaN or infinity on either side lands at once.
      if(!(distance(first) > tolerance) && !(distance(second) > tolerance))
      {
        land();
      }
      return second;
    }

  private:
    DataType distance(DataType v) const { return v < goal ? goal - v : v - goal; }
    void land()
    {
      first = goal;
      second = goal;
      moving = false;
    }

    DataType factor = 0;
    DataType goal;
    DataType first;   // the first stage
    DataType second;  // the second stage: the value
    bool moving = false;
  };

  /// A per-sample smoothing factor k (exp(−1 / (time · rate))) that glides
  /// in equal steps of log(1 − k), nearly of log time: straight in k, a
  /// move from 100 ms to 0 would happen almost at once. A factor of 1 (a
  /// held envelope) has no time to glide from or to: moves there jump.
  template<typename DataType_>
  class TimeFactorSmoother
  {
  public:
    using DataType = DataType_;

    explicit TimeFactorSmoother(DataType factor);

    /// The glide's own factor, as ParameterSmoother::set_factor.
    void set_glide(DataType glide);
    void jump(DataType factor);
    void move_to(DataType factor);

    bool settled() const { return log_weight.settled(); }
    DataType target() const { return factor; }
    /// The factor at the next sample, moving on by one; exactly the target once landed.
    DataType next();

  private:
    DataType factor;
    ParameterSmoother<DataType> log_weight;
  };
}

#endif
