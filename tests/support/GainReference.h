#pragma once
// The coloured compressor curve at a threshold-normalised input x, written
// out in its own order of operations, up to its +40 dB ceiling: the one reference model that the
// curve's, the effect's and the benchmarks' checks share.

#include <algorithm>
#include <cmath>

namespace testsupport {

inline double ReferenceCurveGain(double x, double ratio, double softness, double color, double quality) {
  if (x == 0) return 1.0;
  const double L = std::log10(x) * 10;
  const double Q = L * L;
  const double K = std::sqrt(Q + softness);
  const double e = (((K + L) / -40) * (ratio - 1)) / ratio;
  return std::min(std::pow(10.0, e) + std::exp(-(Q * quality)) * color, 100.0);
}

}  // namespace testsupport
