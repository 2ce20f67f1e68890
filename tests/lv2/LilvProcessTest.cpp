// The built bundle in a lilv host of our own: processing in any block
// length equals the offline effect bit for bit, in place, with missing or
// moved buffers, through activation, bypass and free-wheeling.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/lv2/Lv2Fixture.h"

using namespace lv2test;

TEST_F(Lv2Host, PortsAreTheParametersInOrderThenEnabledFreewheelingAndMonoAudio) {
  ASSERT_EQ(host.NumPorts(), 16u);
  // Tests use the parameter number and the port index interchangeably through kSymbols, which
  // holds only while the two orders agree.
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(host.PortIndex(kSymbols[i]), i) << kSymbols[i];
  EXPECT_EQ(host.PortIndex("enabled"), 12u);
  EXPECT_EQ(host.PortIndex("freewheeling"), 13u);
  EXPECT_EQ(host.PortIndex("in"), 14u);
  EXPECT_EQ(host.PortIndex("out"), 15u);
}

// One row of the block test. The block sizes repeat until the signal ends, and settings picks
// between kThreeSettings and the defaults.
struct BlockCase {
  const char* name;
  double rate;
  int max_block;  // announced through the options feature; 0: none
  std::vector<uint32_t> blocks;
  bool settings;
};

// Makes a failing case print its name instead of its raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class Lv2Blocks : public Lv2Host, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(Lv2Blocks, OutputEqualsTheOfflineEffectBitForBit) {
  const BlockCase& c = GetParam();
  const std::vector<Setting> settings = c.settings ? kThreeSettings : std::vector<Setting>{};
  Instance fx(host, c.rate, c.max_block);
  ASSERT_TRUE(fx.Valid());
  Apply(fx, settings);
  fx.Activate();
  const std::vector<float> out = fx.Process(input, c.blocks);
  const std::vector<float> expected = Reference(c.rate, settings, input);
  EXPECT_TRUE(SameBits(out, expected));
  // Guards against an empty success: two effects that both passed the signal through would also be
  // equal.
  EXPECT_FALSE(SameBits(out, input));
}

INSTANTIATE_TEST_SUITE_P(Cases, Lv2Blocks,
                         ::testing::Values(BlockCase{"Frame1At44k", 44100, 0, {1}, false},
                                           BlockCase{"Frames64At44k", 44100, 0, {64}, true},
                                           BlockCase{"Frames4097At48k", 48000, 0, {4097}, true},
                                           BlockCase{"MixedAt48k", 48000, 0, {1, 64, 4097, 13}, true},
                                           // Longer than the announced maximum: run in pieces.
                                           BlockCase{"Frames4097OverMax64", 44100, 64, {4097}, true},
                                           BlockCase{"WholeSignalInOneRun", 48000, 0, {100000}, false}),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST_F(Lv2Host, FreeWheelingRunsNeverDependOnTheTableRebuild) {
  // A bounce changes Color (a table rebuild) half-way: the block after the
  // change is shaped by the finished table, as offline in the other modules.
  const size_t half = input.size() / 2;
  const std::vector<float> first(input.begin(), input.begin() + half), second(input.begin() + half, input.end());
  auto shaper = MakeOpenedShaper(44100, 512);
  std::vector<float> expected = Render32(*shaper, first, 512);
  // Parameter 8 is "color" in kSymbols, and 0.25 is exact as a float, so the port value below sets
  // the very same number.
  shaper->SetParameterValue(8, 0.25);
  // The reference waits for its table before the second half. The plug-in gets no such wait from
  // the test, so its free-wheeling run has to deliver the finished table by itself.
  shaper->WaitForBackgroundWork();
  const std::vector<float> rest = Render32(*shaper, second, 512);
  expected.insert(expected.end(), rest.begin(), rest.end());

  Instance fx(host, 44100);
  fx.Control("freewheeling") = 1.0f;
  fx.Activate();
  std::vector<float> out = fx.Process(first, {512});
  fx.Control("color") = 0.25f;
  // Continues the same stream without a new activation, so the history of the first half carries
  // over as it does in the reference.
  const std::vector<float> after = fx.Process(second, {512});
  out.insert(out.end(), after.begin(), after.end());
  EXPECT_TRUE(SameBits(out, expected));
}

TEST_F(Lv2Host, InPlaceProcessingEqualsSeparateBuffers) {
  Instance a(host, 44100), b(host, 44100);
  Apply(a, kThreeSettings);
  Apply(b, kThreeSettings);
  a.Activate();
  b.Activate();
  const std::vector<float> separate = a.Process(input, {300});
  std::vector<float> buffer = input;
  for (size_t at = 0; at < buffer.size(); at += 300) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(300, buffer.size() - at));
    // Input and output are the same memory, so an input sample read after its output was written
    // would already be lost.
    b.RunOn(buffer.data() + at, buffer.data() + at, n);
  }
  EXPECT_TRUE(SameBits(buffer, separate));
}

TEST_F(Lv2Host, MissingAndReconnectedBuffersKeepTheStreamGoing) {
  // The reference hears the signal, then silence where the input is missing,
  // and processes (and throws away) the block whose output is missing.
  std::vector<float> heard = input;
  // Samples 1000 to 1999 match the run below that has no input buffer.
  std::fill(heard.begin() + 1000, heard.begin() + 2000, 0.0f);
  Instance reference(host, 44100);
  reference.Activate();
  const std::vector<float> expected = reference.Process(heard, {500});

  Instance fx(host, 44100);
  fx.Activate();
  std::vector<float> out(input.size(), 0.0f), spare(500, 0.0f);
  fx.RunOn(input.data(), out.data(), 500);
  fx.RunOn(input.data() + 500, spare.data(), 500);  // another output buffer
  std::copy(spare.begin(), spare.end(), out.begin() + 500);
  fx.RunOn(nullptr, out.data() + 1000, 1000);   // no input: silence
  fx.RunOn(input.data() + 2000, nullptr, 500);  // no output
  fx.RunOn(input.data() + 2500, out.data() + 2500, static_cast<uint32_t>(input.size() - 2500));
  // The run without an output left zeros here, so the expected block is filled in. What counts is
  // the signal from 2500 on, which matches only if the history moved on through the missing block.
  std::copy(expected.begin() + 2000, expected.begin() + 2500, out.begin() + 2000);
  EXPECT_TRUE(SameBits(out, expected));
}

TEST_F(Lv2Host, ActivationStartsFromAClearedHistory) {
  Instance fx(host, 44100), fresh(host, 44100);
  fx.Activate();
  fx.Process(input, {512});
  fx.Deactivate();
  fx.Activate();
  fresh.Activate();
  // One instance has already heard the whole signal and the other nothing; any history left after
  // reactivation would make the outputs differ.
  EXPECT_TRUE(SameBits(fx.Process(input, {512}), fresh.Process(input, {512})));
}

TEST_F(Lv2Host, EnabledAboveZeroProcessesAndZeroOrBelowPassesTheInputThrough) {
  const struct {
    float enabled;
    bool processes;
  } cases[] = {{0.0f, false}, {-1.0f, false}, {-0.0f, false}, {1e-6f, true}, {0.5f, true}, {1.0f, true}, {2.0f, true}};
  for (const auto& c : cases) {
    // A new instance for each value keeps the history and bypass state of one case out of the
    // next.
    Instance fx(host, 44100);
    fx.Activate();
    fx.Control("enabled") = c.enabled;
    // Negative zero compares equal to zero and so bypasses, while 1e-6 is already above it and
    // processes. Bypassed output must match the input bit for bit.
    EXPECT_EQ(!SameBits(fx.Process(input, {256}), input), c.processes) << c.enabled;
  }
}

TEST_F(Lv2Host, RateTheFiltersCannotRunAtIsRefused) {
  // The list covers zero, a tiny rate, a negative one, NaN and one far too high. A refusal shows
  // as a null instance, which the destructor then skips.
  for (double rate : {0.0, 0.5, -44100.0, std::nan(""), 4e9}) EXPECT_FALSE(Instance(host, rate).Valid()) << rate;
}

TEST_F(Lv2Host, WithoutFeaturesItProcessesTheSameButHasNoState) {
  Instance bare(host, 48000, 0, true), mapped(host, 48000);
  ASSERT_TRUE(bare.Valid());
  Apply(bare, kThreeSettings);
  Apply(mapped, kThreeSettings);
  bare.Activate();
  mapped.Activate();
  // The two sides also use different block sizes, so this holds only if neither the features nor
  // the splitting affects the sound.
  EXPECT_TRUE(SameBits(bare.Process(input, {1, 64, 4097}), mapped.Process(input, {4097})));
  // StateBytes is empty both when the interface is absent and when the save fails, so either
  // answer passes.
  EXPECT_TRUE(bare.StateBytes().empty());
}
