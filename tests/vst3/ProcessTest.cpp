// Blocks through `process`: parameter queues, bypass, presets, both sample
// sizes, and the block shapes hosts send.

#include <algorithm>
#include <cmath>

#include "tests/vst3/Fixture.h"

using namespace testhost;

namespace {

// Sends short drum blocks through a prepared mono effect and checks both the samples that come
// back and the values the controller reports. SetUp leaves `effect` ready for blocks of up to 512
// frames at 44.1 kHz. Several tests compare against a second instance from Another(), which has to
// be prepared before its first block and terminated by the test itself, since TearDown handles
// `effect` alone. An instance carries its state from block to block, so an exact comparison
// depends on what each one has processed before.
class ProcessTest : public EffectTest {
 protected:
  // The base SetUp has to run first, since it creates the effect that Prepare works on.
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_EQ(Prepare(effect, 44100.0, 512), kResultOk);
  }
  std::vector<double> input = Drums(512);
};

TEST_F(ProcessTest, EachPointOfAQueueTakesEffectAtItsSample) {
  // Make up +20 dB at sample 100: due at 128, the next line of the 64-sample grid.
  ParameterChanges late_point;
  late_point.Add(kThreshold, 0, 0.2);
  late_point.Add(10, 100, 0.5);
  std::vector<double> changed, reference;
  ASSERT_EQ(Process64(effect, input, changed, &late_point), kResultOk);
  EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(10), 0.5);

  // The baseline repeats the threshold point and leaves make up out, so make up is the sole
  // difference between the two renders.
  Effect other = Another();
  ASSERT_EQ(Prepare(other, 44100.0, 512), kResultOk);
  ParameterChanges early_point;
  early_point.Add(kThreshold, 0, 0.2);
  ASSERT_EQ(Process64(other, input, reference, &early_point), kResultOk);
  // Equality up to index 127 rules out a change applied at the block's start or at sample 100
  // itself; the inequality at 128 rules out one that comes late or gets lost.
  EXPECT_EQ(std::vector<double>(changed.begin(), changed.begin() + 128),
            std::vector<double>(reference.begin(), reference.begin() + 128));
  EXPECT_NE(changed[128], reference[128]);
  other.component->terminate();
}

TEST_F(ProcessTest, ChangesReachTheAudioInTheSameBlock) {
  std::vector<double> before;
  ASSERT_EQ(Process64(effect, input, before), kResultOk);
  Effect other = Another();
  ASSERT_EQ(Prepare(other, 44100.0, 512), kResultOk);
  ParameterChanges makeup;
  makeup.Add(10, 0, 0.5);  // +20 dB
  std::vector<double> louder, reference;
  ASSERT_EQ(Process64(other, input, louder, &makeup), kResultOk);
  // This is the second block of `effect`, while `louder` is the first block of its instance, so
  // the two are compared by peak and not sample by sample.
  ASSERT_EQ(Process64(effect, input, reference), kResultOk);
  double peak_ref = 0, peak_louder = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    peak_ref = std::max(peak_ref, std::fabs(reference[i]));
    peak_louder = std::max(peak_louder, std::fabs(louder[i]));
  }
  // +20 dB is a factor of 10^(20/20) = 10; asking for 5 leaves room for the different histories of
  // the two blocks.
  EXPECT_GT(peak_louder, 5.0 * peak_ref);
  other.component->terminate();
}

// The cases share one instance, so their order matters: the final 0.0 follows a bypassed block and
// shows that a queue point also switches bypass off. The controller reports the switch and not the
// point, so 0.51 reads back as 1.0.
TEST_F(ProcessTest, BypassSwitchesAboveOneHalf) {
  struct Case {
    double value;
    bool bypassed;
  } cases[] = {{0.5, false}, {0.51, true}, {1.0, true}, {0.0, false}};
  for (const Case& c : cases) {
    ParameterChanges changes;
    changes.Add(kBypass, 0, c.value);
    std::vector<double> out;
    ASSERT_EQ(Process64(effect, input, out, &changes), kResultOk);
    EXPECT_EQ(effect.controller->getParamNormalized(kBypass), c.bypassed ? 1.0 : 0.0) << c.value;
    EXPECT_EQ(out == input, c.bypassed) << c.value;
  }
}

// The controller's value and the bypass of the audio path are separate here. Setting the
// controller to 1.0 changes what it reports while the audio is still processed; after a queue
// point has switched bypass on, setting the controller to 0.0 leaves the audio bypassed.
TEST_F(ProcessTest, ControllerBypassLeavesTheAudioPathToQueuesAndStates) {
  ASSERT_EQ(effect.controller->setParamNormalized(kBypass, 1.0), kResultOk);
  std::vector<double> out;
  ASSERT_EQ(Process64(effect, input, out), kResultOk);
  EXPECT_NE(out, input);
  EXPECT_EQ(effect.controller->getParamNormalized(kBypass), 1.0);
  ParameterChanges on;
  on.Add(kBypass, 0, 1.0);
  ASSERT_EQ(Process64(effect, input, out, &on), kResultOk);
  EXPECT_EQ(out, input);
  ASSERT_EQ(effect.controller->setParamNormalized(kBypass, 0.0), kResultOk);
  ASSERT_EQ(Process64(effect, input, out), kResultOk);
  EXPECT_EQ(out, input);
  EXPECT_EQ(effect.controller->getParamNormalized(kBypass), 0.0);
}

TEST_F(ProcessTest, BypassedThirtyTwoBitBlocksReturnTheInputUnchanged) {
  ProcessSetup setup{kOffline, kSample32, 512, 44100.0};
  // SetUp prepared the effect for 64-bit samples, so it is set up again before the first 32-bit
  // block. The bypass point follows in the block itself, because setup clears bypass.
  ASSERT_EQ(effect.processor->setupProcessing(setup), kResultOk);
  ParameterChanges changes;
  changes.Add(kBypass, 0, 1.0);
  std::vector<float> in(input.begin(), input.end()), out;
  ASSERT_EQ(Process32(effect, in, out, &changes), kResultOk);
  EXPECT_EQ(out, in);
}

// 0.5 and 0.99 recall the same slot and 0.0 the other one, while 1.0 lies past the last slot. A
// negative `dry_wet` marks the case that must leave the parameter alone.
TEST_F(ProcessTest, PresetPointsRecallTheSlotTheyName) {
  struct Case {
    double value;
    double dry_wet;  // the slots differ in Dry/Wet only
  } cases[] = {{0.5, 0.5}, {0.0, 1.0}, {0.99, 0.5}, {1.0, -1.0}};
  for (const Case& c : cases) {
    // Neither slot holds 0.75, so a recall that did not happen cannot pass for one that did, and
    // each case starts from the same value.
    effect.controller->setParamNormalized(kDryWet, 0.75);
    ParameterChanges changes;
    changes.Add(kPreset, 0, c.value);
    std::vector<double> out;
    ASSERT_EQ(Process64(effect, input, out, &changes), kResultOk);
    const double expected = c.dry_wet < 0 ? 0.75 : c.dry_wet;  // 1.0 recalls nothing
    EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(kDryWet), expected) << c.value;
  }
}

TEST_F(ProcessTest, UnknownIdentifiersAndEmptyQueuesAreIgnored) {
  std::vector<double> reference;
  Effect other = Another();
  ASSERT_EQ(Prepare(other, 44100.0, 512), kResultOk);
  ASSERT_EQ(Process64(other, input, reference), kResultOk);

  ParameterChanges changes;
  changes.Add(12, 0, 0.5);
  changes.Add(0xABCDEF, 0, 0.5);
  // A NaN must be dropped before it reaches the parameter; the check below expects the default of
  // 0.75 to survive.
  changes.Add(kThreshold, 0, std::nan(""));
  int32 index = 0;
  changes.addParameterData(3, index);  // a queue without points
  std::vector<double> out;
  ASSERT_EQ(Process64(effect, input, out, &changes), kResultOk);
  EXPECT_EQ(out, reference);
  EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(kThreshold), 0.75);
  other.component->terminate();
}

TEST_F(ProcessTest, ThirtyTwoBitOutputIsSixtyFourBitOutputRoundedToFloat) {
  Effect other = Another();
  ProcessSetup setup{kOffline, kSample32, 512, 44100.0};
  ASSERT_EQ(Prepare(other, 44100.0, 512), kResultOk);
  ASSERT_EQ(other.processor->setupProcessing(setup), kResultOk);
  for (int block = 0; block < 4; ++block) {
    std::vector<double> in64 = Drums(512 * 4);
    // Block k starts at frame k * 512, so block 1 covers frames 512 to 1023. Block 0 is then cut
    // to frames 0 to 63, and frames 64 to 511 are sent to neither instance.
    in64.erase(in64.begin(), in64.begin() + block * 512);
    in64.resize(block == 0 ? 64 : 512);  // the first block has 64 frames
    std::vector<float> in32(in64.begin(), in64.end());
    std::vector<double> out64;
    std::vector<float> out32;
    ASSERT_EQ(Process64(effect, in64, out64), kResultOk);
    ASSERT_EQ(Process32(other, in32, out32), kResultOk);
    ASSERT_EQ(out32.size(), out64.size());
    for (size_t i = 0; i < out64.size(); ++i)
      ASSERT_EQ(out32[i], static_cast<float>(out64[i])) << "block " << block << " frame " << i;
  }
  other.component->terminate();
}

TEST_F(ProcessTest, VaryingBlockSizesGiveTheSameSignal) {
  const std::vector<double> signal = Drums(4096);
  Effect other = Another();
  ASSERT_EQ(Prepare(other, 44100.0, 512), kResultOk);
  const std::vector<double> whole = Render64(effect, signal, 512);
  std::vector<double> pieces;
  size_t start = 0;
  // One round of sizes adds up to 1907 frames. Two rounds make 3814, then come a block of 1 and a
  // last one cut from 511 to the 281 frames that remain. No size may exceed the 512 that Prepare
  // announced.
  const int sizes[] = {1, 511, 512, 17, 300, 64, 2, 500};
  for (int k = 0; start < signal.size(); ++k) {
    const size_t n = std::min<size_t>(static_cast<size_t>(sizes[k % 8]), signal.size() - start);
    std::vector<double> in(signal.begin() + static_cast<long>(start), signal.begin() + static_cast<long>(start + n));
    std::vector<double> out;
    ASSERT_EQ(Process64(other, in, out), kResultOk);
    pieces.insert(pieces.end(), out.begin(), out.end());
    start += n;
  }
  EXPECT_EQ(pieces, whole);
  other.component->terminate();
}

// With zero frames and no buses filled in, the call must still succeed and read the queue.
TEST_F(ProcessTest, AFlushCallAppliesParametersWithoutAudio) {
  ParameterChanges changes;
  changes.Add(kThreshold, 0, 0.1);
  ProcessData data{};
  data.process_mode = kOffline;
  data.symbolic_sample_size = kSample64;
  data.num_samples = 0;
  data.input_parameter_changes = &changes;
  EXPECT_EQ(effect.processor->process(data), kResultOk);
  EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(kThreshold), 0.1);
}

TEST_F(ProcessTest, SampleRatesFromOneKilohertzToOverOneMegahertz) {
  for (double rate : {1000.0, 8000.0, 22050.0, 96000.0, 192000.0, 384000.0, 1.2e6, 2.8224e6}) {
    // The same instance is prepared again for each rate, so this also covers a change of rate
    // after blocks have been processed.
    ASSERT_EQ(Prepare(effect, rate, 256), kResultOk) << rate;
    std::vector<double> in = Drums(256, rate), out;
    ASSERT_EQ(Process64(effect, in, out), kResultOk) << rate;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); })) << rate;
    // Silence is finite too, so the check above would pass on an output of zeros.
    EXPECT_NE(out, std::vector<double>(256, 0.0)) << rate;
  }
}

}  // namespace
