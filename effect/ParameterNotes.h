#pragma once
// What each parameter is called on the editor's panel and what it does, in
// one line: for --list, the picture generator and the user's guide
// (docs/guide.md). Hosts never see these texts; their names and units are
// the definition's.

#include "effect/RuvoTransientShaperDefinition.h"

struct ParameterNote {
  const char* caption;  // under the knob
  const char* summary;  // one line, for a musician
};

// Indexed by RuvoParam.
inline constexpr ParameterNote kParameterNotes[kNumParams] = {
    {"RMS", "averaging time of the level the envelopes follow; 0 follows each sample"},
    {"Attack", "rise time of the slow envelope: how long the shaped attack lasts"},
    {"At. fraction", "rise time of the fast envelope, % of Attack; 100 % leaves attacks alone"},
    {"Release", "fall time of the fast envelope: when the shaping ends after a hit"},
    {"Rel. fraction", "fall time of the slow envelope, % of Release; below 100 % shapes tails too"},
    {"Threshold", "envelope difference (power, dB) where shaping starts; lower reaches more"},
    {"Slope", "above the threshold: below 1 boosts attacks, above 1 softens them, 1 is neutral"},
    {"Softness", "width of the curve's knee at the threshold, a power of ten (dB squared)"},
    {"Color", "gain added (+) or removed (-) right at the threshold, in linear units"},
    {"Quality", "narrowness of the Color bump; higher keeps it closer to the threshold"},
    {"Make up", "gain after the shaping, before the dry/wet mix"},
    {"Dry/Wet", "share of the shaped signal in the output; the rest is the input"},
};
