/*
 * Builds and edits the ordered bus list of one media type and direction, and copies entries into
 * the BusInfo record a host reads. The audio and event entry points both end in Add, which
 * appends, so a bus index is simply its position in the vector. Describe fills in the media type
 * and direction from the list itself, since a Bus does not store them.
 */
#include "platform/vst3/BusList.h"

#include <algorithm>

namespace vst3 {

namespace {
// Widens byte by byte without decoding, so a multi-byte UTF-8 character becomes several units.
// Null gives an empty name. The unsigned char cast stops sign extension where char is signed: 0xE9
// becomes 0x00E9, not 0xFFE9.
std::u16string Widen(const char* text) {
  std::u16string out;
  for (; text != nullptr && *text != '\0'; ++text)
    out.push_back(static_cast<char16>(static_cast<unsigned char>(*text)));
  return out;
}
}  // namespace

void BusList::AddAudio(const char* name, SpeakerArrangement arrangement, BusType type, uint32 flags) {
  Add(name, arrangement, SpeakerCount(arrangement), type, flags);
}

void BusList::AddEvent(const char* name, int32 channel_count, BusType type, uint32 flags) {
  Add(name, speaker::kEmpty, channel_count, type, flags);
}

void BusList::Add(const char* name, SpeakerArrangement arrangement, int32 channel_count, BusType type, uint32 flags) {
  Bus bus;
  bus.name = Widen(name);
  bus.type = type;
  bus.flags = flags;
  bus.arrangement = arrangement;
  bus.channel_count = channel_count;
  bus.active = (flags & BusInfo::kDefaultActive) != 0;
  buses_.push_back(std::move(bus));
}

void BusList::ReplaceAudio(int32 index, const char* name, SpeakerArrangement arrangement, BusType type, uint32 flags) {
  // The index is checked before Add lengthens the list, otherwise an index equal to the old count
  // would pass. With three buses and index 1, the new bus is built at 3, taken off the end and
  // moved over 1, so the other positions stay put. Its active state restarts from flags.
  if (At(index) == nullptr) return;
  Add(name, arrangement, SpeakerCount(arrangement), type, flags);
  Bus replacement = std::move(buses_.back());
  buses_.pop_back();
  buses_[static_cast<size_t>(index)] = std::move(replacement);
}

// The pointer goes into the vector, so adding, replacing or clearing buses can invalidate it or
// change what it shows.
Bus* BusList::At(int32 index) { return index >= 0 && index < Count() ? &buses_[static_cast<size_t>(index)] : nullptr; }

const Bus* BusList::At(int32 index) const {
  return index >= 0 && index < Count() ? &buses_[static_cast<size_t>(index)] : nullptr;
}

bool BusList::Describe(int32 index, BusInfo& info) const {
  const Bus* bus = At(index);
  if (bus == nullptr) return false;
  info.media_type = media_;
  info.direction = direction_;
  info.channel_count = bus->channel_count;
  // The name buffer holds 128 units and one is kept for the terminator: a 200-unit name is cut to
  // 127 and the zero lands at index 127.
  const size_t n = std::min<size_t>(bus->name.size(), 127);
  std::copy_n(bus->name.begin(), n, info.name);
  info.name[n] = 0;
  info.bus_type = bus->type;
  info.flags = bus->flags;
  return true;
}

}  // namespace vst3
