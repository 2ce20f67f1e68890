#ifndef RUVO_ATTACKRELEASEFILTER_H
#define RUVO_ATTACKRELEASEFILTER_H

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

    /// Both accept [0, 1]; throw std::out_of_range otherwise and keep the old value.
    void set_attack(DataType attack);
    void set_release(DataType release);
    DataType get_attack() const { return attack; }
    DataType get_release() const { return release; }

  protected:
    void process_impl(std::int64_t size) override;

    DataType attack = 1;
    DataType release = 1;

  private:
    /// Whether this processor runs the loop with its one-instruction select.
    bool blend;
  };
}

#endif
