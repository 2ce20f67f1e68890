#ifndef RUVO_VOLUMEFILTER_H
#define RUVO_VOLUMEFILTER_H

#include "ruvo/ParameterSmoother.h"
#include "ruvo/SampleLoops.h"
#include "ruvo/TypedBaseFilter.h"

namespace Ruvo
{
  /// Scales every channel by one linear factor.
  template<typename DataType_>
  class VolumeFilter : public TypedBaseFilter<DataType_>
  {
  public:
    using DataType = DataType_;

    explicit VolumeFilter(int channels);
    ~VolumeFilter() override;

    /// Linear factor, unchecked: a negative one inverts the signal. Both
    /// setters glide there when a glide factor is set.
    void set_volume(DataType volume);
    void set_volume_db(DataType db);
    /// The factor a glide ends on.
    DataType get_volume() const { return volume.target(); }
    /// Per-sample factor of the glide's two stages, in [0, 1); 0 (the
    /// default) makes changes jumps, and ends a glide under way.
    void set_glide(DataType factor);

  protected:
    void process_impl(std::int64_t size) override;

    ParameterSmoother<DataType> volume{1};

  private:
    /// The samples of channel x → y while the volume glides; returns how
    /// many. The last channel keeps the glide's progress.
    std::int64_t glide_channel(const DataType* x, DataType* y, std::int64_t size, bool last_channel);

    const SampleLoops loops = SampleLoops::for_this_processor();
  };
}

#endif
