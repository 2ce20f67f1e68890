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
    {"RMS", "how long the level is averaged before the envelopes follow it; 0 follows every sample"},
    {"Attack", "rise time of the slow envelope; longer makes the attack portion of each hit longer"},
    {"At. fraction", "rise time of the fast envelope as a share of Attack; 100 % leaves attacks alone"},
    {"Release", "fall time of the fast envelope; how long after a hit its envelope fades"},
    {"Rel. fraction", "fall time of the slow envelope as a share of Release; below 100 % the tails are shaped too"},
    {"Threshold", "envelope difference (power, dB) where the shaping starts; lower reaches quieter hits"},
    {"Slope", "below 1 the part over the threshold is boosted, above 1 it is cut; 1 does nothing"},
    {"Softness", "width of the curve's knee around the threshold, as a power of ten (dB squared)"},
    {"Color", "extra gain (+) or cut (-) added right at the threshold, in linear gain"},
    {"Quality", "narrowness of the Color bump: higher keeps it closer to the threshold"},
    {"Make up", "gain after the shaping, before the dry/wet mix"},
    {"Dry/Wet", "share of the shaped signal in the output; the rest is the untouched input"},
};
