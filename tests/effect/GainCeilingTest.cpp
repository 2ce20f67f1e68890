// The curve gain the effect applies stays at or below +40 dB for every
// slope and threshold, on quiet, loud and full-scale input, with the table
// settled and while a slope change has it rebuilt.

#include "tests/effect/ShaperFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

constexpr double kCeiling = 100.0;  // +40 dB
const double kSlopes[] = {0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 2.0, 5.0, 10.0};
const double kThresholds[] = {-60.0, -40.0, -20.0};

struct TestSignal {
  const char* name;
  std::vector<double> samples;
};

std::vector<TestSignal> Signals() {
  std::vector<double> noise(8820), square(8820);
  uint32_t seed = 99u;
  for (size_t i = 0; i < noise.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    noise[i] = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    square[i] = (i / 220) % 2 == 0 ? 1.0 : -1.0;  // 100 Hz at full scale
  }
  return {{"noise", noise}, {"drums", DrumLikeSignal()}, {"square", square}};
}

// With make-up 0 dB and a fully wet mix the output is the curve gain times
// the input, rounded once: its size bounds the gain exactly.
void ExpectGainAtMostCeiling(const std::vector<double>& in, const std::vector<double>& out) {
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_LE(std::fabs(out[i]), kCeiling * std::fabs(in[i])) << "sample " << i << " input " << in[i];
  }
}

TEST(GainCeiling, HoldsForEverySlopeAndThresholdWithTheTableSettled) {
  for (const TestSignal& s : Signals()) {
    for (double threshold : kThresholds) {
      for (double slope : kSlopes) {
        SCOPED_TRACE(testing::Message() << s.name << " threshold " << threshold << " slope " << slope);
        auto shaper = MakeOpenedShaper();
        ASSERT_TRUE(shaper->SetParameterValue(kThreshold, threshold));
        ASSERT_TRUE(shaper->SetParameterValue(kSlope, slope));
        shaper->WaitForBackgroundWork();
        ExpectGainAtMostCeiling(s.samples, Render64(*shaper, s.samples, {512}));
      }
    }
  }
}

TEST(GainCeiling, HoldsWhileSlopeChangesKeepTheTableRebuilding) {
  for (const TestSignal& s : Signals()) {
    for (double threshold : kThresholds) {
      SCOPED_TRACE(testing::Message() << s.name << " threshold " << threshold);
      auto shaper = MakeOpenedShaper();
      ASSERT_TRUE(shaper->SetParameterValue(kThreshold, threshold));
      std::vector<double> out(s.samples.size());
      int blocks_while_rebuilding = 0;
      for (size_t at = 0, k = 0; at < s.samples.size(); at += 64, ++k) {
        ASSERT_TRUE(shaper->SetParameterValue(kSlope, kSlopes[k % std::size(kSlopes)]));
        blocks_while_rebuilding += shaper->GainCurveStage().is_rebuilding() ? 1 : 0;
        const int n = static_cast<int>(std::min<size_t>(64, s.samples.size() - at));
        double* ins[] = {const_cast<double*>(s.samples.data() + at)};
        double* outs[] = {out.data() + at};
        shaper->Process(ins, outs, n);
      }
      EXPECT_GT(blocks_while_rebuilding, 0);
      ExpectGainAtMostCeiling(s.samples, out);
    }
  }
}

}  // namespace
