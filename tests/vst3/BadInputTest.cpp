// What a host can get wrong: bad set-ups and malformed process calls are
// answered with result codes, lose no state and never touch memory they
// should not.

#include <cmath>
#include <limits>

#include "tests/vst3/Fixture.h"

using namespace testhost;

namespace {

// Keeps two instances with identical setups side by side: one takes the bad input, the other is
// left alone and shows what the output should still be.
class BadInputTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_EQ(Prepare(effect, 48000.0, 256), kResultOk);
    reference_effect = Another();
    ASSERT_EQ(Prepare(reference_effect, 48000.0, 256), kResultOk);
  }
  void TearDown() override {
    // The second instance is shut down and let go before the base fixture takes its own things
    // down.
    reference_effect.component->terminate();
    reference_effect = Effect();
    EffectTest::TearDown();
  }
  // Both instances process the same block: equal output means the set-up
  // under test kept its previous state.
  void ExpectSameAsReference(const char* what) {
    // Both instances advance by the same block on every call, so their inner state stays in step
    // and the check can be repeated in a loop. The comparison is exact.
    std::vector<double> in = Drums(256), out, expected;
    ASSERT_EQ(Process64(effect, in, out), kResultOk) << what;
    ASSERT_EQ(Process64(reference_effect, in, expected), kResultOk) << what;
    EXPECT_EQ(out, expected) << what;
  }
  Effect reference_effect;
};

TEST_F(BadInputTest, RefusedSetupsKeepThePreviousOne) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    ProcessSetup setup;
  } cases[] = {
      {"rate 0", {kOffline, kSample64, 256, 0.0}},
      {"negative rate", {kOffline, kSample64, 256, -44100.0}},
      {"rate below one hertz", {kOffline, kSample64, 256, 0.5}},
      {"NaN rate", {kOffline, kSample64, 256, std::nan("")}},
      {"infinite rate", {kOffline, kSample64, 256, inf}},
      {"rate beyond 32 bits", {kOffline, kSample64, 256, 1e10}},
      {"block 0", {kOffline, kSample64, 0, 44100.0}},
      {"negative block", {kOffline, kSample64, -512, 44100.0}},
      {"huge block", {kOffline, kSample64, std::numeric_limits<int32>::max(), 44100.0}},
      {"sample size 2", {kOffline, 2, 256, 44100.0}},
      {"sample size -1", {kOffline, -1, 256, 44100.0}},
  };
  // Most rows spoil a single field. Where the rate is valid it is 44100, not the 48000 in force,
  // so a setup that was half accepted would change the output. 0.5 would become 0 as a whole
  // number, and 1e10 exceeds the 32-bit limit of about 4.29e9.
  for (Case& c : cases) {
    EXPECT_EQ(effect.processor->setupProcessing(c.setup), kResultFalse) << c.what;
    ExpectSameAsReference(c.what);
  }
}

TEST_F(BadInputTest, SetupClearsBypassButKeepsParameters) {
  ParameterChanges changes;
  changes.Add(kBypass, 0, 1.0);
  changes.Add(kThreshold, 0, 0.2);
  std::vector<double> in = Drums(256), out;
  // Both changes arrive with the block, as automation does, so they are in force before the second
  // setup.
  ASSERT_EQ(Process64(effect, in, out, &changes), kResultOk);
  // The same values as in the fixture: even a setup that changes nothing switches bypass off.
  ProcessSetup setup{kOffline, kSample64, 256, 48000.0};
  ASSERT_EQ(effect.processor->setupProcessing(setup), kResultOk);
  EXPECT_EQ(effect.controller->getParamNormalized(kBypass), 0.0);
  EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(kThreshold), 0.2);
}

TEST_F(BadInputTest, MalformedProcessCallsAnswerOkAndWriteNothingStray) {
  double in_samples[256] = {}, out_samples[256];
  double* in_ptr = in_samples;
  double* out_ptr = out_samples;
  double* null_channel = nullptr;
  AudioBusBuffers good_in{1, 0, {}}, good_out{1, 0, {}};
  good_in.channel_buffers64 = &in_ptr;
  good_out.channel_buffers64 = &out_ptr;
  AudioBusBuffers null_array{1, 0, {}}, null_entry{1, 0, {}}, no_channels{0, 0, {}}, negative{-3, 0, {}};
  null_entry.channel_buffers64 = &null_channel;
  struct Case {
    const char* what;
    int32 frames;
    int32 num_inputs;
    AudioBusBuffers* inputs;
    int32 num_outputs;
    AudioBusBuffers* outputs;
  } cases[] = {
      {"no buffers at all", 256, 0, nullptr, 0, nullptr},
      {"inputs counted but null", 256, 1, nullptr, 1, &good_out},
      {"outputs counted but null", 256, 1, &good_in, 1, nullptr},
      {"null channel arrays", 256, 1, &null_array, 1, &null_array},
      {"null channel entries", 256, 1, &null_entry, 1, &null_entry},
      {"buses without channels", 256, 1, &no_channels, 1, &no_channels},
      {"negative channel counts", 256, 1, &negative, 1, &negative},
      {"zero frames", 0, 1, &good_in, 1, &good_out},
      {"negative frames", -5, 1, &good_in, 1, &good_out},
      {"input only", 256, 1, &good_in, 0, nullptr},
  };
  for (const Case& c : cases) {
    // -7.0 marks untouched samples; silence would be 0 and processed audio would differ too.
    std::fill(std::begin(out_samples), std::end(out_samples), -7.0);
    ProcessData data{};
    data.process_mode = kOffline;
    data.symbolic_sample_size = kSample64;
    data.num_samples = c.frames;
    data.num_inputs = c.num_inputs;
    data.inputs = c.inputs;
    data.num_outputs = c.num_outputs;
    data.outputs = c.outputs;
    EXPECT_EQ(effect.processor->process(data), kResultOk) << c.what;
    // The samples must be untouched when there are no frames or the case does not point at them.
    // That leaves out only "inputs counted but null", which has a good output and may write to it.
    if (c.frames <= 0 || c.outputs != &good_out) {
      for (double v : out_samples) ASSERT_EQ(v, -7.0) << c.what;
    }
  }
}

TEST_F(BadInputTest, LongerBlocksThanAnnouncedAreProcessedInPiecesWithoutOverrun) {
  // 256 announced, 1000 delivered: every frame is processed, none beyond.
  constexpr int kFrames = 1000;
  // Extra samples behind the output that keep their -7.0 unless a piece runs past the end.
  constexpr int kGuard = 64;
  const std::vector<double> signal = Drums(kFrames);
  // Rendered once, outside the loop, because the reference carries state from block to block. With
  // 256-frame blocks the 1000 frames split into 256, 256, 256 and 232.
  const std::vector<double> expected = Render64(reference_effect, signal, 256);
  for (int32 size : {kSample64, kSample32}) {
    // A new instance for each sample size, so that both runs start from the same state as the
    // reference did.
    Effect fresh = Another();
    ASSERT_EQ(Prepare(fresh, 48000.0, 256, size), kResultOk);
    std::vector<double> in64(signal), out64(kFrames + kGuard, -7.0);
    std::vector<float> in32(signal.begin(), signal.end()), out32(kFrames + kGuard, -7.0f);
    double* in64_ptr = in64.data();
    double* out64_ptr = out64.data();
    float* in32_ptr = in32.data();
    float* out32_ptr = out32.data();
    AudioBusBuffers in_bus{1, 0, {}}, out_bus{1, 0, {}};
    if (size == kSample64) {
      in_bus.channel_buffers64 = &in64_ptr;
      out_bus.channel_buffers64 = &out64_ptr;
    } else {
      in_bus.channel_buffers32 = &in32_ptr;
      out_bus.channel_buffers32 = &out32_ptr;
    }
    ProcessData data{};
    data.process_mode = kOffline;
    data.symbolic_sample_size = size;
    data.num_samples = kFrames;
    data.num_inputs = 1;
    data.inputs = &in_bus;
    data.num_outputs = 1;
    data.outputs = &out_bus;
    ASSERT_EQ(fresh.processor->process(data), kResultOk) << size;
    // Frame by frame, to name the first that differs. A filter or envelope restarted at a piece
    // boundary would show at frame 256, 512 or 768.
    for (int i = 0; i < kFrames; ++i) {
      if (size == kSample64)
        ASSERT_EQ(out64[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << i;
      else
        ASSERT_EQ(out32[static_cast<size_t>(i)], static_cast<float>(expected[static_cast<size_t>(i)])) << i;
    }
    // Both guards are checked in both runs, so writing to the buffer of the other sample size
    // would be noticed as well.
    for (int i = kFrames; i < kFrames + kGuard; ++i) {
      EXPECT_EQ(out64[static_cast<size_t>(i)], -7.0);
      EXPECT_EQ(out32[static_cast<size_t>(i)], -7.0f);
    }
    fresh.component->terminate();
  }
}

TEST_F(BadInputTest, TheBlockSampleSizeDecidesHowBuffersAreRead) {
  // Set up for 32 bits, handed 64-bit buffers: read and written as doubles.
  Effect fresh = Another();
  // Only the announced sample size differs from the reference, so equal output means the size
  // given with the block was the one used.
  ASSERT_EQ(Prepare(fresh, 48000.0, 256, kSample32), kResultOk);
  std::vector<double> in = Drums(256), out, expected;
  ASSERT_EQ(Process64(fresh, in, out), kResultOk);
  ASSERT_EQ(Process64(reference_effect, in, expected), kResultOk);
  EXPECT_EQ(out, expected);
  // A size that is neither is refused without touching the buffers.
  double samples[4] = {-7, -7, -7, -7};
  double* ptr = samples;
  AudioBusBuffers bus{1, 0, {}};
  bus.channel_buffers64 = &ptr;
  ProcessData data{};
  // Neither kSample32 nor kSample64, so there is no telling how wide the samples are.
  data.symbolic_sample_size = 5;
  data.num_samples = 4;
  data.num_inputs = 1;
  data.inputs = &bus;
  data.num_outputs = 1;
  // Input and output share one buffer, so a write through either of them would show in the check
  // below.
  data.outputs = &bus;
  EXPECT_EQ(fresh.processor->process(data), kResultFalse);
  for (double v : samples) EXPECT_EQ(v, -7.0);
  fresh.component->terminate();
}

TEST_F(BadInputTest, ProcessingBeforeAnySetupGivesSilence) {
  Effect fresh = Another();
  std::vector<double> in = Drums(128), out;
  SpeakerArrangement mono = speaker::kMono;
  // The buses are arranged but setupProcessing is never called, so the instance has been given
  // neither a rate nor a block size.
  fresh.processor->setBusArrangements(&mono, 1, &mono, 1);
  // The instance still runs 32-bit until a setup says otherwise.
  std::vector<float> in32(in.begin(), in.end()), out32;
  // The call is still answered with kResultOk, and the output is zeros, not a copy of the drum
  // input.
  ASSERT_EQ(Process32(fresh, in32, out32), kResultOk);
  EXPECT_EQ(out32, std::vector<float>(128, 0.0f));
  fresh.component->terminate();
}

}  // namespace
