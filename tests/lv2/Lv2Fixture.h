#pragma once
// What the lilv host tests share: the test signal, three settings exact in
// float, the offline reference and a bit-exact comparison.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/effect/ShaperFixture.h"
#include "tests/lv2/LilvHost.h"

namespace lv2test {

struct Setting {
  const char* symbol;
  int index;
  float value;  // exact in float, so the port carries the plain value unchanged
};

// Color and Slope rebuild the gain table; Threshold does not.
inline const std::vector<Setting> kThreeSettings = {{"color", 8, 0.25f}, {"slope", 6, 4.0f}, {"threshold", 5, -45.0f}};

inline std::vector<float> Signal() {
  const std::vector<double> x = DrumLikeSignal(8820);
  return std::vector<float>(x.begin(), x.end());
}

// What ruvo-render --float computes: the offline effect, 32-bit samples.
inline std::vector<float> Reference(double rate, const std::vector<Setting>& settings,
                                    const std::vector<float>& input) {
  auto shaper = MakeOpenedShaper(rate, 512);
  for (const Setting& s : settings) shaper->SetParameterValue(s.index, s.value);
  shaper->WaitForBackgroundWork();
  return Render32(*shaper, input, 512);
}

inline void Apply(Instance& fx, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) fx.Control(s.symbol) = s.value;
}

inline bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class Lv2Host : public ::testing::Test {
 protected:
  LilvHost host;
  const std::vector<float> input = Signal();
};

}  // namespace lv2test
