#ifndef RUVO_TESTS_GAINCURVEPROBES_H
#define RUVO_TESTS_GAINCURVEPROBES_H

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ruvo/GainColoredCompressorFilter.h"
#include "ruvo/GainFilter.h"

namespace RuvoTest {
/// The compressor with its table and flags in view.
class CompressorProbe : public Ruvo::GainColoredCompressorFilter<double> {
 public:
  using GainColoredCompressorFilter<double>::GainColoredCompressorFilter;
  using GainColoredCompressorFilter<double>::gain_table;
  using GainColoredCompressorFilter<double>::rebuilding;
  using GainColoredCompressorFilter<double>::restart_rebuild;
};

/// A curve whose value names the table entry it came from: level + x·ratio.
class LevelCurve : public Ruvo::GainFilter<double> {
 public:
  LevelCurve(std::uint64_t table_size, std::uint64_t table_resolution)
      : GainFilter<double>(1, table_size, table_resolution) {
    rebuild_table();
  }

  ~LevelCurve() override { wait_for_rebuild(); }

  void set_level(double value) {
    level.store(value, std::memory_order_relaxed);
    request_rebuild();
  }

  double compute_gain(double x) const override { return level.load(std::memory_order_relaxed) + x * get_ratio(); }

  using GainFilter<double>::gain_table;
  using GainFilter<double>::read_table_with;

 private:
  std::atomic<double> level = 0;
};

/// What the table gives for a normalised input v (truncation, clamp).
inline std::uint64_t table_index(double v, std::uint64_t table_size, std::uint64_t resolution) {
  const double p = v * static_cast<double>(resolution);
  if (!(p > -1) || p >= static_cast<double>(table_size) || p >= 2147483648.0) {
    return table_size - 1;
  }
  return static_cast<std::uint64_t>(std::trunc(p) < 0 ? 0 : std::trunc(p));
}

/// Whether the table covers the normalised input v; direct mode evaluates
/// the curve there and gives the table's entry everywhere else.
inline bool within_table(double v, std::uint64_t table_size, std::uint64_t resolution) {
  const double p = v * static_cast<double>(resolution);
  return v >= 0 && p < static_cast<double>(table_size) && p < 2147483648.0;
}

/// Inputs around every boundary the table treats specially.
inline std::vector<double> awkward_inputs() {
  return {-1e-300, -4e-16, -1e-6,        -0.015,    -1.0 / 64, -1.0 / 64 * 1.0000001,
          -0.5,    -1e9,   std::nan(""), -INFINITY, INFINITY,  0.0,
          1e-12,   0.0156, 0.3,          0.5,       1.0,       100.0,
          4095.99, 4096.0, 5000.0,       1e300};
}
}  // namespace RuvoTest

#endif
