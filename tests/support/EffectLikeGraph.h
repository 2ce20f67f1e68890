#ifndef RUVO_TESTS_EFFECTLIKEGRAPH_H
#define RUVO_TESTS_EFFECTLIKEGRAPH_H

#include <cmath>
#include <cstdint>

#include "effect/RuvoTransientShaperDefinition.h"
#include "ruvo/ApplyGainFilter.h"
#include "ruvo/AttackReleaseFilter.h"
#include "ruvo/DryWetFilter.h"
#include "ruvo/InPointerFilter.h"
#include "ruvo/OutPointerFilter.h"
#include "ruvo/PowerFilter.h"
#include "ruvo/SumFilter.h"
#include "ruvo/VolumeFilter.h"
#include "tests/support/GainCurveProbes.h"

namespace RuvoTest {
/// Smoothing factor of a time in ms at 44.1 kHz.
inline double factor(double ms) { return std::exp(-1000 / (44100 * ms)); }

/// The settings the graph below runs with.
struct ShaperSettings {
  double power_memory = factor(0.5);
  double fast_attack = factor(0.2);
  double fast_release = factor(100);
  double slow_attack = factor(20);
  double slow_release = factor(20);
  double threshold = std::pow(10.0, -30.0 / 10);
  double ratio = 4;
  double softness = std::pow(10.0, 1.0);
  double color = 0.3;
  double quality = 0.1;
  double makeup = std::pow(10.0, 3.0 / 20);
  double dry_wet = 0.8;
};

/// A mono transient-shaping graph: source, power, two envelopes, inverter,
/// sum, gain curve, gain, make-up, dry/wet, sink.
struct EffectLikeGraph {
  Ruvo::InPointerFilter<double> source{nullptr, 1, 0, false};
  Ruvo::PowerFilter<double> power{1};
  Ruvo::AttackReleaseFilter<double> fast{1};
  Ruvo::AttackReleaseFilter<double> slow{1};
  Ruvo::VolumeFilter<double> inverter{1};
  Ruvo::SumFilter<double> sum;
  CompressorProbe gain_curve{1, kGainTableSize, kGainTableResolution};  // the effect's table
  Ruvo::ApplyGainFilter<double> gain{1};
  Ruvo::VolumeFilter<double> makeup{1};
  Ruvo::DryWetFilter<double> dry_wet{1};
  Ruvo::OutPointerFilter<double> sink{nullptr, 1, 0, false};

  explicit EffectLikeGraph(const ShaperSettings& s = {}) {
    Ruvo::BaseFilter* filters[] = {&source,     &power, &fast,   &slow,    &inverter, &sum,
                                   &gain_curve, &gain,  &makeup, &dry_wet, &sink};
    for (Ruvo::BaseFilter* f : filters) {
      f->set_input_sampling_rate(44100);
      f->set_output_sampling_rate(44100);
    }
    power.set_input_port(0, &source, 0);
    fast.set_input_port(0, &power, 0);
    slow.set_input_port(0, &power, 0);
    inverter.set_input_port(0, &slow, 0);
    sum.set_input_port(0, &fast, 0);
    sum.set_input_port(1, &inverter, 0);
    gain_curve.set_input_port(0, &sum, 0);
    gain.set_input_port(0, &gain_curve, 0);
    gain.set_input_port(1, &source, 0);
    makeup.set_input_port(0, &gain, 0);
    dry_wet.set_input_port(0, &makeup, 0);
    dry_wet.set_input_port(1, &source, 0);
    sink.set_input_port(0, &dry_wet, 0);

    inverter.set_volume(-1);
    power.set_memory(s.power_memory);
    fast.set_attack(s.fast_attack);
    fast.set_release(s.fast_release);
    slow.set_attack(s.slow_attack);
    slow.set_release(s.slow_release);
    gain_curve.set_threshold(s.threshold);
    gain_curve.set_ratio(s.ratio);
    gain_curve.set_softness(s.softness);
    gain_curve.set_color(s.color);
    gain_curve.set_quality(s.quality);
    makeup.set_volume(s.makeup);
    dry_wet.set_dry_wet(s.dry_wet);
    gain_curve.wait_for_rebuild();
  }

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
