#pragma once
// What the transient shaper is to a host, whatever side of it runs: its
// identity, its twelve parameters and its two factory presets. The effect
// and the LV2 UI module define both on their own plug-in base, so the UI
// shows the same parameters without building the filter graph.
//
// Two products share all of it but the identity: the mono shaper
// (1-1) and the linked stereo shaper (2-2, one detector for both channels).
// Which one a module makes is the product file it is built with
// (MonoProduct.cpp or StereoProduct.cpp, defining MakePlugIdentity).

class IPlugBase;
struct PlugIdentity;

// Parameter indexes: hosts, presets and saved states address them by number.
enum RuvoParam : int {
  kPower = 0,
  kAttack,
  kAttackRatio,
  kRelease,
  kReleaseRatio,
  kThreshold,
  kSlope,
  kSoftness,
  kColor,
  kQuality,
  kMakeupGain,
  kDryWet,
  kNumParams
};

inline constexpr int kNumPresets = 2;

// The gain curve's lookup table: entries and entries per unit of input.
inline constexpr long long kGainTableSize = 262144;
inline constexpr long long kGainTableResolution = 64;

// Defines the parameters and registers the presets on plug, a new plug-in
// base made with one of the identities below.
void DefineShaperParameters(IPlugBase& plug);

// The mono product: "RuvoTransientShaper", code 'Rvts'.
PlugIdentity MakeMonoPlugIdentity();
// The linked stereo product: "RuvoTransientShaper Stereo", code 'Rvt2'.
PlugIdentity MakeStereoPlugIdentity();
// One linked detector over channels channels: the mono identity for one,
// the stereo one for two, and the stereo one on channels-channels beyond.
PlugIdentity MakeLinkedPlugIdentity(int channels);
