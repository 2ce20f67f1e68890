#pragma once
// Which host loaded the plug-in, recognised from the name it reports.

#include <cstdint>

// The numbers are part of what the base answers to GetHost.
enum class HostId : int32_t {
  kNotAsked = -1,  // no host has been asked yet
  kUnknown = 0,
  kReaper = 1,
  kProTools = 2,
  kCubase = 3,
  kNuendo = 4,
  kCakewalk = 5,
  kFruity = 7,
  kSamplitude = 8,
  kLive = 9,
  kMelodyne = 12,
  kVstManLib = 13,
  kAULab = 14,
  kForte = 15,
  kChainer = 16,
  kAudition = 17,
  kOrion = 18,
  kSawStudio = 20,
  kLogic = 21,
  kGarageBand = 22,
  kDigital = 23,
  kStandalone = 24,
  kAudioMulch = 25,
  kPreSonus = 26,
  kVst3TestHost = 27,
  kArdour = 28,
};

// Lower-cases the first 255 characters of name and answers the first known
// host text it contains, kUnknown when none (also for null).
HostId IdentifyHostName(const char* name);
