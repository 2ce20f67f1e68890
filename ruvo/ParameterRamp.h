#ifndef RUVO_PARAMETERRAMP_H
#define RUVO_PARAMETERRAMP_H

#include <cstdint>

namespace Ruvo
{
  /// A filter parameter that glides to a new value over a number of samples
  /// instead of jumping there, along a raised cosine (no corner at either
  /// end, where a straight line would leave a faint click). The last step
  /// of a ramp gives the new value exactly, and a settled ramp gives it
  /// unchanged. Only samples count, so where blocks split never changes a
  /// value.
  template<typename DataType_>
  class ParameterRamp
  {
  public:
    using DataType = DataType_;

    explicit ParameterRamp(DataType value);

    /// The value from the next sample on.
    void jump(DataType value);
    /// From the value reached so far to target, over samples samples; 0 jumps.
    void ramp_to(DataType target, std::int64_t samples);
    /// Jumps to the target of a ramp under way.
    void finish() { jump(end); }

    /// The value once the ramp is over.
    DataType target() const { return end; }
    /// Samples of the ramp still to come: 0 once settled.
    std::int64_t remaining() const { return length - position; }
    /// The value k samples from now, for k < remaining().
    DataType ahead(std::int64_t k) const { return at(position + k + 1); }
    /// Moves on by samples, at most remaining().
    void advance(std::int64_t samples) { position += samples; }

  private:
    /// The value at step 1 … length of the ramp (step 0 is its start).
    DataType at(std::int64_t step) const;

    DataType start;
    DataType end;
    std::int64_t length = 0;
    std::int64_t position = 0;
  };
}

#endif
