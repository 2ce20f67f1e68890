// The per-channel half of the shaper's graph, for any channel count: each
// channel feeds the common detector and gets the common gain, make-up and
// dry/wet.
#include "effect/RuvoTransientShaper.h"

void RuvoTransientShaper::WireChannels() {
  // The identities are N-N: the same count on both sides.
  for (int c = 0; c < NInChannels(); ++c) {
    power_filter.set_input_port(c, &input_filter, c);
    gain_applier.set_input_port(2 * c, &gain_curve, 0);
    gain_applier.set_input_port(2 * c + 1, &input_filter, c);
    output_filter.set_input_port(c, &gain_applier, c);
  }
}

RuvoPlugAdapter* MakeStereoPlug(const PlugInstanceInfo& info) {
  return new RuvoTransientShaper(info, MakeStereoPlugIdentity());
}

RuvoPlugAdapter* MakeLinkedPlug(const PlugInstanceInfo& info, int channels) {
  return new RuvoTransientShaper(info, MakeLinkedPlugIdentity(channels));
}
