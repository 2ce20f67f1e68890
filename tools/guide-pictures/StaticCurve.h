#pragma once
// The effect's static curve: the gain it applies for a steady envelope
// difference, read the way processing reads its gain table.

#include "tools/ruvo-render/Shaping.h"

#include <memory>

class RuvoTransientShaper;

class StaticCurve {
 public:
  explicit StaticCurve(const ResolvedSettings& settings);
  ~StaticCurve();
  StaticCurve(StaticCurve&&) noexcept;

  // Output over input in dB for an envelope difference of diff_db (a power
  // in dB full scale): the curve's gain, then make-up and the dry/wet mix.
  double applied_gain_db(double diff_db) const;
  // The largest gain of the curve alone, over every table entry, in dB.
  double curve_peak_db() const;
  double threshold_db() const;

 private:
  double table_gain(double normalised) const;
  std::unique_ptr<RuvoTransientShaper> effect;
};
