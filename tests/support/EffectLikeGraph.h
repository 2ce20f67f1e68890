#ifndef RUVO_TESTS_EFFECTLIKEGRAPH_H
#define RUVO_TESTS_EFFECTLIKEGRAPH_H

#include <cmath>
#include <cstdint>

#include "effect/RuvoTransientShaperDefinition.h"
#include "ruvo/ApplyGainFilter.h"
#include "ruvo/AttackReleaseFilter.h"
#include "ruvo/DifferenceFilter.h"
#include "ruvo/InPointerFilter.h"
#include "ruvo/OutPointerFilter.h"
#include "ruvo/PowerFilter.h"
#include "tests/support/GainCurveProbes.h"

namespace RuvoTest {
/// Smoothing factor of a time in ms at 44.1 kHz.
inline double factor(double ms) { return std::exp(-1000 / (44100 * ms)); }

/// The settings the graph below runs with.
struct ShaperSettings {
  // For example, factor(0.5) is exp(-1000 / 22050), about 0.956; longer times move the factor
  // towards 1.
  double power_memory = factor(0.5);
  double fast_attack = factor(0.2);
  double fast_release = factor(100);
  double slow_attack = factor(20);
  double slow_release = factor(20);
  // A power ratio, hence the division by 10: -30 dB becomes 0.001, on the same scale as the power
  // the envelopes follow. The make-up gain multiplies samples instead and divides by 20, so 3 dB
  // becomes about 1.41.
  double threshold = std::pow(10.0, -30.0 / 10);
  double ratio = 4;
  double softness = std::pow(10.0, 1.0);
  double color = 0.3;
  double quality = 0.1;
  double makeup = std::pow(10.0, 3.0 / 20);
  double dry_wet = 0.8;
};

/// A mono transient-shaping graph, as the effect's: source, power, the two
/// envelopes (one filter, fast attack on channel 0, slow on 1), their
/// difference, gain curve, gain with make-up and dry/wet, sink.
struct EffectLikeGraph {
  Ruvo::InPointerFilter<double> source{nullptr, 1, 0, false};
  Ruvo::PowerFilter<double> power{1};
  Ruvo::AttackReleaseFilter<double> envelopes{2};
  Ruvo::DifferenceFilter<double> difference;
  CompressorProbe gain_curve{1, kGainTableSize, kGainTableResolution};  // the effect's table
  Ruvo::ApplyGainFilter<double> gain{1, true};
  Ruvo::OutPointerFilter<double> sink{nullptr, 1, 0, false};

  explicit EffectLikeGraph(const ShaperSettings& s = {}) {
    Ruvo::BaseFilter* filters[] = {&source, &power, &envelopes, &difference, &gain_curve, &gain, &sink};
    for (Ruvo::BaseFilter* f : filters) {
      f->set_input_sampling_rate(44100);
      f->set_output_sampling_rate(44100);
    }
    power.set_input_port(0, &source, 0);
    envelopes.set_input_port(0, &power, 0);
    envelopes.set_input_port(1, &power, 0);
    difference.set_input_port(0, &envelopes, 0);
    difference.set_input_port(1, &envelopes, 1);
    gain_curve.set_input_port(0, &difference, 0);
    gain.set_input_port(0, &gain_curve, 0);
    gain.set_input_port(1, &source, 0);
    sink.set_input_port(0, &gain, 0);

    power.set_memory(s.power_memory);
    envelopes.set_attack(0, s.fast_attack);
    envelopes.set_release(0, s.fast_release);
    envelopes.set_attack(1, s.slow_attack);
    envelopes.set_release(1, s.slow_release);
    gain_curve.set_threshold(s.threshold);
    gain_curve.set_ratio(s.ratio);
    gain_curve.set_softness(s.softness);
    gain_curve.set_color(s.color);
    gain_curve.set_quality(s.quality);
    gain.set_volume(s.makeup);
    gain.set_dry_wet(s.dry_wet);
    gain_curve.wait_for_rebuild();
  }

  // Both buffers must hold frames samples for the length of the call. Only the sink is run; the
  // rest of the chain follows through the port connections.
  void process(const double* in, double* out, std::int64_t frames) {
    source.set_pointer(in, frames);
    sink.set_pointer(out, frames);
    sink.process(frames);
  }

  /// Holds the gain curve in direct mode, as during a rebuild, or releases it.
  void hold_direct_mode(bool direct) { gain_curve.rebuilding.exchange(direct); }
};
}  // namespace RuvoTest

#endif
