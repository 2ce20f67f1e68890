#ifndef RUVO_ATTACKRELEASEFILTER_H
#define RUVO_ATTACKRELEASEFILTER_H

#include "ruvo/ParameterSmoother.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// One-pole envelope follower: y[i] = (1 − k)·x[i] + k·y[i−1], with k the
  /// release factor while the envelope falls and the attack factor otherwise.
  /// A history left non-finite by a block is replaced by the initial value
  /// before the next one.
  template<typename DataType_>
  class AttackReleaseFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    explicit AttackReleaseFilter(int channels);
    ~AttackReleaseFilter() override;

    /// Both accept [0, 1]; throw std::out_of_range otherwise and keep the old
    /// value. Both glide there when a glide factor is set.
    void set_attack(DataType attack);
    void set_release(DataType release);
    /// The factors a glide ends on.
    DataType get_attack() const { return attack.target(); }
    DataType get_release() const { return release.target(); }
    /// Per-sample factor of the glides' two stages, in [0, 1); 0 (the
    /// default) makes changes jumps, and ends a glide under way.
    void set_glide(DataType factor);

  protected:
    void process_impl(std::int64_t size) override;

    TimeFactorSmoother<DataType> attack{1};
    TimeFactorSmoother<DataType> release{1};

  private:
    /// Whether this processor runs the loop with its one-instruction select.
    bool blend;
    /// The envelope of x into y while a factor glides, from p = y[−1];
    /// returns how many samples that took.
    std::int64_t process_glide(const DataType* x, DataType* y, std::int64_t size, DataType& p,
                               TimeFactorSmoother<DataType>& rise, TimeFactorSmoother<DataType>& fall) const;
  };
}

#endif
