/*
 * Sets up a real instance of the effect and asks its stages for the gain at a given envelope
 * difference, without running audio.
 */
#include "tools/guide-pictures/StaticCurve.h"

#include "effect/RuvoTransientShaper.h"

#include <algorithm>
#include <cmath>

namespace {

// The effect's gain table: entries per unit of threshold-normalised
// difference, and entries.
constexpr double kEntriesPerUnit = kGainTableResolution;
constexpr double kEntries = kGainTableSize;

}  // namespace

StaticCurve::StaticCurve(const ResolvedSettings& settings)
    : effect(static_cast<RuvoTransientShaper*>(MakePlug(PlugInstanceInfo{}))) {
  if (settings.preset >= 0) effect->RecallPreset(settings.preset);
  // After the preset, so that single values override it.
  for (const ParameterValue& v : settings.values) effect->SetParameterValue(v.index, v.value);
  effect->ApplyAllParameters();
  effect->WaitForBackgroundWork();
}

// Defaulted here because unique_ptr needs the complete effect type, which the header only
// declares.
StaticCurve::~StaticCurve() = default;
StaticCurve::StaticCurve(StaticCurve&&) noexcept = default;

double StaticCurve::table_gain(double normalised) const {
  // Rounds down to an entry without interpolating; beyond the table, the last entry holds.
  const double entry = std::min(std::floor(normalised * kEntriesPerUnit), kEntries - 1);
  return effect->GainCurveStage().compute_gain(entry / kEntriesPerUnit);
}

double StaticCurve::applied_gain_db(double diff_db) const {
  const double threshold = effect->GainCurveStage().get_threshold();
  const double g = table_gain(std::pow(10.0, diff_db / 10.0) / threshold);
  const double wet = effect->DryWetStage().get_dry_wet();
  // Make-up scales only the wet part: wet 0.4, make-up 1 and gain 0.5 give 0.8, or -1.94 dB.
  return 20.0 * std::log10(std::fabs(wet * effect->MakeupStage().get_volume() * g + (1.0 - wet)));
}

double StaticCurve::curve_peak_db() const {
  double peak = 0;
  for (double i = 0; i < kEntries; ++i) peak = std::max(peak, table_gain(i / kEntriesPerUnit));
  return 20.0 * std::log10(peak);
}

// A power, hence 10 and not 20.
double StaticCurve::threshold_db() const { return 10.0 * std::log10(effect->GainCurveStage().get_threshold()); }
