#ifndef RUVO_VOLUMEFILTER_H
#define RUVO_VOLUMEFILTER_H

#include "ruvo/ParameterRamp.h"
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

    /// Linear factor, unchecked: a negative one inverts the signal.
    void set_volume(DataType volume);
    void set_volume_db(DataType db);
    /// The same, reached linearly over the next samples samples.
    void ramp_volume_db(DataType db, std::int64_t samples);
    /// Cuts a ramp under way short: the new value holds from the next sample.
    void end_ramp();
    /// The factor once any ramp is over.
    DataType get_volume() const { return volume.target(); }

  protected:
    void process_impl(std::int64_t size) override;

    ParameterRamp<DataType> volume{1};
  };
}

#endif
