// End-to-end renders through the offline adapter, checked against the
// formulas computed here independently.

#include "tests/effect/ShaperFixture.h"
#include "tests/support/GainReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using testsupport::ReferenceCurveGain;

// The defaults repeat those of the parameters, so an empty pair of braces means an untouched
// effect. The test cases fill the fields by position, which ties them to this order.
struct Settings {
  double power = 10, attack = 10, attack_ratio = 10, release = 10, release_ratio = 100;
  double threshold_db = -30, slope = 2, softness = -2, color = 0, quality = 0.1, makeup_db = 0, dry_wet = 1;
};

// The whole chain as a plain loop, with the table lookup the curve uses
// once settled: truncation of the normalised input to 1/64 steps.
std::vector<double> ReferenceRender(const std::vector<double>& x, double rate, const Settings& s) {
  // Power 0 is handled apart from the formula, which would divide by zero. In the lines below the
  // grouping of the products matters, because the render is compared bit for bit.
  const double m = s.power == 0 ? 0.0 : std::exp(-1000.0 / (rate * s.power));
  const double slow_attack = std::exp(-1000.0 / (s.attack * rate));
  const double slow_release = std::exp(-1000.0 / (((s.release * rate) * s.release_ratio) / 100));
  const double fast_attack = std::exp(-1000.0 / (((s.attack * rate) * s.attack_ratio) / 100));
  const double fast_release = std::exp(-1000.0 / (s.release * rate));
  // Threshold is a power ratio and divides by 10, makeup is an amplitude and divides by 20. So -30
  // dB gives 0.001, while 20 dB of makeup gives a volume of 10.
  const double inverse_threshold = 1.0 / std::pow(10.0, s.threshold_db / 10);
  const double softness = std::pow(10.0, s.softness);
  const double volume = std::pow(10.0, s.makeup_db / 20);
  const double w = s.dry_wet;
  // At 64 steps per unit the table covers normalised inputs from 0 up to 4096.
  const int64_t table_size = 262144;

  std::vector<double> out(x.size());
  double p = 0, slow = 0, fast = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    p = m * p + ((1 - m) * x[n]) * x[n];
    // An envelope above the current power is falling and takes the release factor; otherwise,
    // equality included, it takes the attack factor. The choice looks at the envelope before this
    // sample updates it.
    const double ks = slow > p ? slow_release : slow_attack;
    slow = (1 - ks) * p + ks * slow;
    const double kf = fast > p ? fast_release : fast_attack;
    fast = (1 - kf) * p + kf * fast;
    const double d = -1.0 * slow + fast;
    const double position = (inverse_threshold * d) * 64;
    // The range is tested before the cast, since converting a double that does not fit is
    // undefined in C++. A position of 128.64 becomes entry 128, whose gain is that of input 2.0.
    // Truncation goes toward zero, so -0.5 lands on entry 0, while -1 and below, NaN and anything
    // too large end up on the last entry.
    int64_t j = (position > -2147483649.0 && position < 2147483648.0) ? static_cast<int32_t>(position) : -1;
    if (j < 0 || j >= table_size) j = table_size - 1;
    const double g = ReferenceCurveGain(static_cast<double>(j) / 64.0, s.slope, softness, s.color, s.quality);
    const double y2 = volume * (g * x[n]);
    out[n] = w * y2 + (1 - w) * x[n];
  }
  return out;
}

// Lists the settings in parameter index order and returns only when background work is done,
// because the reference models the curve after it has settled.
void Apply(RuvoTransientShaper& shaper, const Settings& s) {
  const double values[kNumParams] = {s.power, s.attack,   s.attack_ratio, s.release, s.release_ratio, s.threshold_db,
                                     s.slope, s.softness, s.color,        s.quality, s.makeup_db,     s.dry_wet};
  for (int i = 0; i < kNumParams; ++i) ASSERT_TRUE(shaper.SetParameterValue(i, values[i]));
  shaper.WaitForBackgroundWork();
}

// Stricter than comparing with ==, as it also tells 0.0 from -0.0.
bool SameBytes(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// With both ratios at 100 the slow and fast envelopes use the same factors and stay identical, so
// their difference is exactly zero. The gain must then be exactly 1, and with default makeup and
// mix no bit of the signal may change.
TEST(ShaperRender, WithEqualEnvelopesTheOutputIsTheInputSampleForSample) {
  auto shaper = MakeOpenedShaper();
  ASSERT_TRUE(shaper->SetParameterValue(kAttackRatio, 100));
  ASSERT_TRUE(shaper->SetParameterValue(kReleaseRatio, 100));
  shaper->WaitForBackgroundWork();
  const std::vector<double> x = DrumLikeSignal();
  const std::vector<double> y = Render64(*shaper, x, {512});
  EXPECT_TRUE(SameBytes(x, y));
}

TEST(ShaperRender, MatchesTheFormulasAt44100) {
  struct Case {
    const char* what;
    Settings settings;
  } cases[] = {
      {"defaults", {}},
      {"shorter release ratio, makeup and mix", {10, 5, 20, 30, 40, -45, 3, -1, 0, 0.1, 6, 0.7}},
      {"colour and no power smoothing", {0, 2, 50, 20, 100, -36, 0.5, -3, 0.3, 0.05, 0, 1}},
  };
  const std::vector<double> x = DrumLikeSignal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto shaper = MakeOpenedShaper(44100.0);
    Apply(*shaper, c.settings);
    const std::vector<double> expected = ReferenceRender(x, 44100.0, c.settings);
    const std::vector<double> got = Render64(*shaper, x, {512});
    size_t mismatches = 0, first = x.size();
    for (size_t n = 0; n < x.size(); ++n)
      if (got[n] != expected[n] && mismatches++ == 0) first = n;
    // When nothing differs, first still equals x.size(). The message may index with it all the
    // same, because GoogleTest evaluates the streamed parts only when the expectation fails.
    EXPECT_EQ(mismatches, 0u) << "first at sample " << first << ": " << got[first] << " vs " << expected[first];
    // The signal must actually be shaped somewhere, or the check proves little.
    EXPECT_FALSE(SameBytes(got, x));
  }
}

TEST(ShaperRender, OutputDoesNotDependOnTheBlockSize) {
  const std::vector<double> x = DrumLikeSignal();
  auto reference = MakeOpenedShaper();
  const std::vector<double> whole = Render64(*reference, x, {static_cast<int>(x.size())});
  // The sizes run from single samples to large blocks, with one uneven mix. Envelope state has to
  // carry over each block boundary for the bytes to equal a render in one piece.
  const std::vector<std::vector<int>> patterns = {{1}, {64}, {512}, {4096}, {1, 63, 500, 4096, 17, 2, 1000}};
  for (const std::vector<int>& blocks : patterns) {
    auto shaper = MakeOpenedShaper();
    EXPECT_TRUE(SameBytes(Render64(*shaper, x, blocks), whole)) << "first block size " << blocks[0];
  }
}

TEST(ShaperRender, The32BitPathEqualsThe64BitPathUpToFloatRounding) {
  const std::vector<double> source = DrumLikeSignal();
  std::vector<float> x32(source.begin(), source.end());
  // Built from the floats and not from the original signal, so both paths get the same input and
  // only the rounding of the output remains to be compared.
  std::vector<double> x64(x32.begin(), x32.end());
  auto a = MakeOpenedShaper();
  auto b = MakeOpenedShaper();
  const std::vector<float> y32 = Render32(*a, x32, 512);
  const std::vector<double> y64 = Render64(*b, x64, {512});
  for (size_t n = 0; n < x32.size(); ++n) ASSERT_EQ(y32[n], static_cast<float>(y64[n])) << "sample " << n;
}

}  // namespace
