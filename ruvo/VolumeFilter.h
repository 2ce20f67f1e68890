#ifndef RUVO_VOLUMEFILTER_H
#define RUVO_VOLUMEFILTER_H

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
    DataType get_volume() const { return volume; }

  protected:
    void process_impl(std::int64_t size) override;

    DataType volume = 1;
  };
}

#endif
