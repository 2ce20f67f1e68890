// How the sample rate and each parameter reach the filters of the graph.

#include "tests/effect/ShaperFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Every filter property a parameter or Reset can reach.
struct GraphValues {
  double memory, slow_attack, slow_release, fast_attack, fast_release;
  double threshold, ratio, softness, color, quality, makeup, dry_wet;

  // The braces fill the fields by position, in the order they are declared. They are all doubles,
  // so a getter in the wrong place still compiles and shows up as a wrong value in the tests; a
  // new field needs its getter at the same position here.
  static GraphValues Of(const RuvoTransientShaper& s) {
    const auto& g = s.GainCurveStage();
    return {s.PowerStage().get_memory(),
            s.EnvelopeStage().get_attack(RuvoTransientShaper::kSlowAttackEnvelope),
            s.EnvelopeStage().get_release(RuvoTransientShaper::kSlowAttackEnvelope),
            s.EnvelopeStage().get_attack(RuvoTransientShaper::kFastAttackEnvelope),
            s.EnvelopeStage().get_release(RuvoTransientShaper::kFastAttackEnvelope),
            g.get_threshold(),
            g.get_ratio(),
            g.get_softness(),
            g.get_color(),
            g.get_quality(),
            s.MakeupStage().get_volume(),
            s.DryWetStage().get_dry_wet()};
  }
};

// Compares bit for bit, without a tolerance, so even a last-digit change in a time factor fails. A
// field added to GraphValues has to be added here too, or a change to it goes unnoticed.
void ExpectSame(const GraphValues& a, const GraphValues& b) {
  EXPECT_EQ(a.memory, b.memory);
  EXPECT_EQ(a.slow_attack, b.slow_attack);
  EXPECT_EQ(a.slow_release, b.slow_release);
  EXPECT_EQ(a.fast_attack, b.fast_attack);
  EXPECT_EQ(a.fast_release, b.fast_release);
  EXPECT_EQ(a.threshold, b.threshold);
  EXPECT_EQ(a.ratio, b.ratio);
  EXPECT_EQ(a.softness, b.softness);
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.quality, b.quality);
  EXPECT_EQ(a.makeup, b.makeup);
  EXPECT_EQ(a.dry_wet, b.dry_wet);
}

// Time factors as the formulas give them, written out here on purpose.
double F(double rate, double ms) { return std::exp(-1000.0 / (ms * rate)); }
// The order matters for rounding: time by rate, then percent, then the division by 100. For 10 ms
// at 44100 Hz and 10 %: 441000, then 4410000, then 44100, so the factor is exp(-1000 / 44100).
double F(double rate, double ms, double percent) { return std::exp(-1000.0 / (((ms * rate) * percent) / 100.0)); }

// Takes an int because the filters hold whole rates; for a host rate of 48000.7 the caller passes
// 48000.
void ExpectRates(const RuvoTransientShaper& s, int rate) {
  const Ruvo::BaseFilter* filters[] = {&s.PowerStage(),  &s.EnvelopeStage(), &s.DifferenceStage(), &s.GainCurveStage(),
                                       &s.MakeupStage(), &s.DryWetStage(),   &s.OutputStage()};
  for (const Ruvo::BaseFilter* f : filters) {
    EXPECT_EQ(f->get_input_sampling_rate(), rate);
    EXPECT_EQ(f->get_output_sampling_rate(), rate);
  }
}

TEST(ShaperConstruction, RunsAt44100WithTheDefaultTimeFactors) {
  auto s = MakeShaper();
  ExpectRates(*s, 44100);
  const GraphValues v = GraphValues::Of(*s);
  // 10 ms at 44100 Hz is 441000 in the formula. Only the fast attack differs: its ratio of 10 %
  // leaves 44100, while the slow release at 100 % keeps the full 441000.
  EXPECT_EQ(v.memory, std::exp(-1000.0 / 441000.0));
  EXPECT_EQ(v.slow_attack, std::exp(-1000.0 / 441000.0));
  EXPECT_EQ(v.slow_release, std::exp(-1000.0 / 441000.0));
  EXPECT_EQ(v.fast_attack, std::exp(-1000.0 / 44100.0));
  EXPECT_EQ(v.fast_release, std::exp(-1000.0 / 441000.0));
  // Parameters 5 to 11 wait for the host's first full pass.
  EXPECT_EQ(v.threshold, 1.0);
  EXPECT_EQ(v.ratio, 1.0);
  EXPECT_EQ(v.makeup, 1.0);
  EXPECT_EQ(v.dry_wet, 1.0);
}

TEST(ShaperConstruction, ApplyingAllParametersSetsTheCurveFromTheDefaults) {
  auto s = MakeOpenedShaper();
  const GraphValues v = GraphValues::Of(*s);
  // A power ratio, so 0.001 stands for -30 dB (10^(-30/10)). The value comes out of a power and
  // reciprocals, so a few units in the last place are allowed here, unlike in the lines below.
  EXPECT_DOUBLE_EQ(v.threshold, 0.001);
  EXPECT_EQ(v.ratio, 2.0);
  EXPECT_EQ(v.softness, std::pow(10.0, -2.0));
  EXPECT_EQ(v.color, 0.0);
  EXPECT_EQ(v.quality, 0.1);
  EXPECT_EQ(v.makeup, 1.0);
  EXPECT_EQ(v.dry_wet, 1.0);
}

// `expect` edits a snapshot taken before the change, so a case names just the fields that move.
struct MappingCase {
  const char* what;
  int index;
  double value;
  // Changes the parameter must make, given the rate; everything else stays.
  std::function<void(GraphValues&, double rate)> expect;
};

// Compares the whole snapshot after each change, so a setter that was missed and one that was
// called by mistake both fail.
TEST(ShaperParameterChanged, EachParameterReachesExactlyItsSetters) {
  // Defaults: Attack 10, Attack Ratio 10, Release 10, Release Ratio 100.
  const MappingCase cases[] = {
      {"Power", kPower, 20, [](GraphValues& v, double r) { v.memory = F(r, 20); }},
      {"Power 0 switches smoothing off", kPower, 0, [](GraphValues& v, double) { v.memory = 0.0; }},
      {"Attack moves both attacks", kAttack, 30,
       [](GraphValues& v, double r) {
         // At 44100 Hz, 30 ms gives 1323000 for the slow envelope and, at 10 %, 132300 for the
         // fast one.
         v.slow_attack = F(r, 30);
         v.fast_attack = F(r, 30, 10);
       }},
      {"Attack Ratio moves only the fast attack", kAttackRatio, 50,
       [](GraphValues& v, double r) { v.fast_attack = F(r, 10, 50); }},
      {"Release moves both releases", kRelease, 40,
       [](GraphValues& v, double r) {
         // The roles are swapped against the attack: here the fast envelope takes the plain time
         // and the slow one the time scaled by the ratio.
         v.fast_release = F(r, 40);
         v.slow_release = F(r, 40, 100);
       }},
      {"Release Ratio moves only the slow release", kReleaseRatio, 25,
       [](GraphValues& v, double r) { v.slow_release = F(r, 10, 25); }},
      {"Threshold is a power ratio", kThreshold, -40,
       [](GraphValues& v, double) { v.threshold = 1.0 / (1.0 / std::pow(10.0, -4.0)); }},
      {"Slope", kSlope, 4, [](GraphValues& v, double) { v.ratio = 4; }},
      {"Softness is a power of ten", kSoftness, -3, [](GraphValues& v, double) { v.softness = std::pow(10.0, -3.0); }},
      {"Color", kColor, -0.25, [](GraphValues& v, double) { v.color = -0.25; }},
      {"Quality", kQuality, 0.15, [](GraphValues& v, double) { v.quality = 0.15; }},
      {"Makeup Gain 20 dB is a volume of 10", kMakeupGain, 20, [](GraphValues& v, double) { v.makeup = 10.0; }},
      {"Dry/Wet", kDryWet, 0.3, [](GraphValues& v, double) { v.dry_wet = 0.3; }},
  };
  // The fractional rate shows that a parameter change computes with the exact host rate, not with
  // its integer part.
  for (double rate : {44100.0, 96000.0, 48000.7}) {
    for (const MappingCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(rate));
      // A new shaper for each case, so that every change starts from the defaults and none builds
      // on an earlier one.
      auto s = MakeOpenedShaper(rate);
      GraphValues expected = GraphValues::Of(*s);
      c.expect(expected, rate);
      ASSERT_TRUE(s->SetParameterValue(c.index, c.value));
      // A slope change has the gain table rebuilt in the background; the values are read once that
      // work is done.
      s->WaitForBackgroundWork();
      ExpectSame(GraphValues::Of(*s), expected);
    }
  }
}

TEST(ShaperTimeFactors, KeepTheOrderOfArithmeticInParameterChangedAndReset) {
  // Short times and small ratios, where a different order of the same
  // operations rounds differently.
  auto other_order = [](double rate, double ms, double percent) {
    // Scales the time by the percentage before the rate comes in: equal on paper, but rounded at
    // different steps.
    return std::exp(-1000.0 / ((ms * percent / 100.0) * rate));
  };
  auto s = MakeOpenedShaper(44100.0);
  ASSERT_TRUE(s->SetParameterValue(kAttack, 1.1));
  ASSERT_TRUE(s->SetParameterValue(kAttackRatio, 0.1));
  ASSERT_TRUE(s->SetParameterValue(kRelease, 1.3));
  ASSERT_TRUE(s->SetParameterValue(kReleaseRatio, 0.7));
  for (double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    // At 44100 Hz the factors checked below come from the parameter changes above; at 48000 Hz
    // Reset computes them anew. Both routes must round alike.
    if (rate != 44100.0) s->Setup(rate, 512);  // the Reset route
    // Guards the test itself: if both orders rounded to the same double for these values, the
    // checks below would prove nothing.
    ASSERT_NE(F(rate, 1.1, 0.1), other_order(rate, 1.1, 0.1));
    ASSERT_NE(F(rate, 1.3, 0.7), other_order(rate, 1.3, 0.7));
    EXPECT_EQ(s->EnvelopeStage().get_attack(RuvoTransientShaper::kFastAttackEnvelope), F(rate, 1.1, 0.1));
    EXPECT_EQ(s->EnvelopeStage().get_release(RuvoTransientShaper::kSlowAttackEnvelope), F(rate, 1.3, 0.7));
  }
}

TEST(ShaperParameterChanged, UnknownIndexesChangeNothing) {
  auto s = MakeOpenedShaper();
  const GraphValues before = GraphValues::Of(*s);
  // Calls ParameterChanged directly with an index below the range, the first one past its end and
  // one far beyond.
  for (int index : {-1, static_cast<int>(kNumParams), 1000}) s->ParameterChanged(index);
  ExpectSame(GraphValues::Of(*s), before);
}

TEST(ShaperReset, AtAFractionalRateFiltersGetTheIntegerRateAndLaterChangesTheExactOne) {
  auto s = MakeShaper();
  s->Setup(48000.7, 512);
  ExpectRates(*s, 48000);
  const GraphValues v = GraphValues::Of(*s);
  const double r = 48000.0;
  EXPECT_EQ(v.memory, F(r, 10));
  EXPECT_EQ(v.slow_attack, F(r, 10));
  EXPECT_EQ(v.slow_release, F(r, 10, 100));
  EXPECT_EQ(v.fast_attack, F(r, 10, 10));
  EXPECT_EQ(v.fast_release, F(r, 10));

  // Attack is already 10, so only the rate can move the factor: from 10 * 48000 = 480000 to 10 *
  // 48000.7 = 480007.
  ASSERT_TRUE(s->SetParameterValue(kAttack, 10.0));
  EXPECT_EQ(s->EnvelopeStage().get_attack(RuvoTransientShaper::kSlowAttackEnvelope), F(48000.7, 10));
  EXPECT_EQ(s->EnvelopeStage().get_attack(RuvoTransientShaper::kFastAttackEnvelope), F(48000.7, 10, 10));
  // Confirms that the two rates give different doubles, so the checks above can tell them apart.
  EXPECT_NE(s->EnvelopeStage().get_attack(RuvoTransientShaper::kSlowAttackEnvelope), F(r, 10));
}

TEST(ShaperReset, AtAnUnchangedRateKeepsFactorsAndRates) {
  auto s = MakeOpenedShaper(44100.0);
  // A rate whose integer part is unchanged: a later Reset must not recompute.
  s->SetSampleRate(44100.5);
  // Computed with 44100.5, so the factor carries 882010. Had the Reset below recomputed it from
  // the integer rate, it would carry 882000 and the comparison would fail.
  ASSERT_TRUE(s->SetParameterValue(kAttack, 20.0));
  const GraphValues before = GraphValues::Of(*s);
  ASSERT_EQ(before.slow_attack, F(44100.5, 20));
  s->Reset();
  ExpectSame(GraphValues::Of(*s), before);
  ExpectRates(*s, 44100);
}

TEST(ShaperReset, WithPowerZeroGivesAMemoryOfExactlyZero) {
  auto s = MakeOpenedShaper(44100.0);
  ASSERT_TRUE(s->SetParameterValue(kPower, 0.0));
  // A real change of rate, so the memory is recomputed on the Reset route; the table of cases
  // above covers zero on the parameter route.
  s->Setup(96000.0, 512);
  EXPECT_EQ(s->PowerStage().get_memory(), 0.0);
}

TEST(ShaperReset, ClearsTheEnvelopeHistoryEvenAtAnUnchangedRate) {
  const std::vector<double> probe = DrumLikeSignal(2000);
  std::vector<double> loud(3000);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 7 < 3) ? 0.9 : -0.9;

  auto fresh = MakeOpenedShaper();
  // The reference comes from a shaper that has processed nothing before.
  const std::vector<double> expected = Render64(*fresh, probe, {256});

  auto s = MakeOpenedShaper();
  Render64(*s, loud, {256});
  // This render leaves history of its own on top of the loud one, and the Setup below has to clear
  // both.
  ASSERT_NE(Render64(*s, probe, {256}), expected);  // the history matters...
  s->Setup(44100.0, 4096);
  EXPECT_EQ(Render64(*s, probe, {256}), expected);  // ...and Reset clears it
}

TEST(ShaperProcessBlock, TouchesOnlyChannelZeroAndTheGivenFrames) {
  auto s = MakeOpenedShaper();
  // One frame more than is processed, with 7.0 marking what was not written. The second input is
  // not silent, so processing it by mistake would overwrite its marks.
  std::vector<double> in0(513, 0.25), in1(513, 0.5), out0(513, 7.0), out1(513, 7.0);
  double* ins[] = {in0.data(), in1.data()};
  double* outs[] = {out0.data(), out1.data()};
  s->ProcessBlock(ins, outs, 512);
  for (int i = 0; i < 512; ++i) ASSERT_NE(out0[i], 7.0) << i;
  EXPECT_EQ(out0[512], 7.0);
  for (double v : out1) EXPECT_EQ(v, 7.0);
}

}  // namespace

namespace {

TEST(ShaperReset, AnUnusableHostRateKeepsTheGraphRunningAtItsRate) {
  // 0.5 has an integer part of 0 and 1e12 does not fit an int; NaN and the infinities have no
  // integer value at all.
  const double bad_rates[] = {0.0, 0.5, -48000.0, std::nan(""), INFINITY, -INFINITY, 1e12};
  for (double bad : bad_rates) {
    SCOPED_TRACE(bad);
    auto s = MakeOpenedShaper(48000.0);
    const GraphValues before = GraphValues::Of(*s);
    ASSERT_NO_THROW(s->Setup(bad, 512));
    // The graph must stay at the 48000 Hz it was opened with, with no filter moved to another
    // rate.
    ExpectRates(*s, 48000);
    ExpectSame(GraphValues::Of(*s), before);
    // Time parameters changed meanwhile use the graph's rate.
    ASSERT_NO_THROW(s->SetParameterValue(kAttack, 20.0));
    ASSERT_NO_THROW(s->SetParameterValue(kPower, 5.0));
    EXPECT_EQ(s->EnvelopeStage().get_attack(RuvoTransientShaper::kSlowAttackEnvelope), F(48000.0, 20));
    EXPECT_EQ(s->PowerStage().get_memory(), F(48000.0, 5));
    const std::vector<double> y = Render64(*s, DrumLikeSignal(2048), {512});
    // A bad rate that slipped into a time factor could surface only later, as NaN or infinity in
    // the audio.
    for (double v : y) ASSERT_TRUE(std::isfinite(v));
  }
}

}  // namespace
