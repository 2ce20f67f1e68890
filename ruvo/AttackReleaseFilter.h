#ifndef RUVO_ATTACKRELEASEFILTER_H
#define RUVO_ATTACKRELEASEFILTER_H

#include <vector>

#include "ruvo/ParameterSmoother.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// One-pole envelope follower per channel: y[i] = (1 − k)·x[i] + k·y[i−1],
  /// with k the channel's release factor while its envelope falls and its
  /// attack factor otherwise. Channels may have factors of their own; two
  /// channels run side by side, so two envelopes of one signal cost about
  /// what one does. A history left non-finite by a block is replaced by the
  /// initial value before the next one.
  template<typename DataType_>
  class AttackReleaseFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    explicit AttackReleaseFilter(int channels);
    ~AttackReleaseFilter() override;

    void set_input_port_count(int count) override;

    /// Both accept [0, 1]; throw std::out_of_range otherwise (or for a
    /// channel that does not exist) and keep the old value. Without a
    /// channel they set every channel. Both glide there when a glide factor
    /// is set.
    void set_attack(DataType attack);
    void set_release(DataType release);
    void set_attack(int channel, DataType attack);
    void set_release(int channel, DataType release);
    /// The factors a glide ends on.
    DataType get_attack(int channel = 0) const { return factors.at(channel).attack.target(); }
    DataType get_release(int channel = 0) const { return factors.at(channel).release.target(); }
    /// Per-sample factor of the glides' two stages, in [0, 1); 0 (the
    /// default) makes changes jumps, and ends a glide under way.
    void set_glide(DataType factor);

  protected:
    void process_impl(std::int64_t size) override;

  private:
    /// One channel's factors.
    struct ChannelFactors
    {
      TimeFactorSmoother<DataType> attack{1};
      TimeFactorSmoother<DataType> release{1};
      bool settled() const { return attack.settled() && release.settled(); }
    };

    /// Channels c and d (the same channel when c is a lone last one) side by side.
    void process_pair(int c, int d, std::int64_t size);
    /// The samples of a block while a factor of c or d glides, from the
    /// histories p, left there at the end; returns how many.
    std::int64_t glide_pair(int c, int d, std::int64_t size, DataType p[2]);
    /// A non-finite history would hold the envelope there for good: the
    /// channel restarts from its initial value, as after reinitialize.
    void recover_history(int c);
    ChannelFactors& channel(int c);

    std::vector<ChannelFactors> factors;
    /// Whether this processor runs the loop with its one-instruction select.
    bool blend;
  };
}

#endif
