/*
 * Maps the name a host reports to a HostId by lower-casing it and searching it for each table
 * text, so extra words around that text do not matter.
 */
#include "kit/HostIdentity.h"

#include <cstring>

#include "kit/IPlugStructs.h"

namespace {

// text must be written in lower case, since it is compared with the lower-cased name.
struct HostName {
  const char* text;
  HostId id;
};

// Tested in this order: the first text contained in the name wins.
constexpr HostName kHostNames[] = {
    {"cubase", HostId::kCubase},
    {"reaper", HostId::kReaper},
    {"nuendo", HostId::kNuendo},
    {"cakewalk", HostId::kCakewalk},
    {"samplitude", HostId::kSamplitude},
    {"fruity", HostId::kFruity},
    {"live", HostId::kLive},
    {"melodyne", HostId::kMelodyne},
    {"vstmanlib", HostId::kVstManLib},
    {"aulab", HostId::kAULab},
    {"garageband", HostId::kGarageBand},
    {"forte", HostId::kForte},
    {"chainer", HostId::kChainer},
    {"audition", HostId::kAudition},
    {"orion", HostId::kOrion},
    {"sawstudio", HostId::kSawStudio},
    {"logic", HostId::kLogic},
    {"digital", HostId::kDigital},
    {"audiomulch", HostId::kAudioMulch},
    {"presonus", HostId::kPreSonus},
    {"vst3plugintesthost", HostId::kVst3TestHost},
    {"protools", HostId::kProTools},
    {"ardour", HostId::kArdour},
    {"standalone", HostId::kStandalone},
};

}  // namespace

HostId IdentifyHostName(const char* name) {
  if (!name) return HostId::kUnknown;
  char lower[256];
  // Stopping at 255 leaves the last of the 256 bytes for the terminator that strstr needs.
  const size_t n = BoundedLength(name, 255);
  for (size_t i = 0; i < n; ++i) {
    const char c = name[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  lower[n] = '\0';
  // Order decides when two texts occur: "Cubase Live" answers kCubase because that entry stands
  // before "live".
  for (const HostName& h : kHostNames) {
    if (std::strstr(lower, h.text)) return h.id;
  }
  return HostId::kUnknown;
}
