#pragma once
// The audio or event buses of one direction, as a component announces them.

#include <string>
#include <vector>

#include "platform/vst3/Processor.h"

namespace vst3 {

struct Bus {
  std::u16string name;
  BusType type = kMain;
  uint32 flags = BusInfo::kDefaultActive;
  SpeakerArrangement arrangement = speaker::kEmpty;  // audio buses only
  int32 channel_count = 0;
  bool active = false;
};

class BusList {
 public:
  BusList(MediaType media, BusDirection direction) : media_(media), direction_(direction) {}

  void AddAudio(const char* name, SpeakerArrangement arrangement, BusType type, uint32 flags);
  void AddEvent(const char* name, int32 channel_count, BusType type, uint32 flags);
  // A new audio bus in the place of bus index (nothing when there is none).
  void ReplaceAudio(int32 index, const char* name, SpeakerArrangement arrangement, BusType type, uint32 flags);
  void Clear() { buses_.clear(); }

  int32 Count() const { return static_cast<int32>(buses_.size()); }
  // None for an index outside the list.
  Bus* At(int32 index);
  const Bus* At(int32 index) const;
  bool Describe(int32 index, BusInfo& info) const;

 private:
  void Add(const char* name, SpeakerArrangement arrangement, int32 channel_count, BusType type, uint32 flags);

  MediaType media_;
  BusDirection direction_;
  std::vector<Bus> buses_;
};

}  // namespace vst3
