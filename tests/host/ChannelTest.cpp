// Channel buffers: connections, 32-bit and 64-bit attachment, the run modes,
// pass-through, scratch buffers and the floating-point state while running.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "TestPlug.h"

namespace {

using host_test::TestPlug;

// Samples of a sine, so neighbouring values differ and a shifted, repeated or skipped sample shows
// up in a comparison.
std::vector<double> Ramp(int n, double start = 0.25, double step = 0.37) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = std::sin(start + step * i);
  return v;
}

std::vector<float> ToFloat(const std::vector<double>& v) { return {v.begin(), v.end()}; }

class Channels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The block size gives the channels their scratch memory, and the connections let them take
    // host buffers. The fixture's tests need both.
    plug.SetMaxBlockSize(64);
    plug.SetInputChannelConnections(0, 1, true);
    plug.SetOutputChannelConnections(0, 1, true);
  }
  TestPlug plug;
};

TEST_F(Channels, SixtyFourBitBlockReadsAndWritesHostBuffersDirectly) {
  std::vector<double> in = Ramp(64), out(64, 9.0);
  double* ins[] = {in.data()};
  double* outs[] = {out.data()};
  plug.AttachInputBuffers(0, 1, ins, 64);
  plug.AttachOutputBuffers(0, 1, outs);
  // Doubles need no conversion, so the slots point straight at the host's memory and no copy is
  // made.
  EXPECT_EQ(plug.InputSlot(0), in.data());
  EXPECT_EQ(plug.OutputSlot(0), out.data());
  plug.ProcessBuffers<double>(64);
  // The test effect multiplies by 0.1. The same double operation is repeated here, so the
  // comparison can be exact.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], 0.1 * in[i]) << i;
  // Host memory is not kept past the block.
  EXPECT_EQ(plug.InputSlot(0), plug.GetInputChannel(0)->scratch.data());
  EXPECT_EQ(plug.OutputSlot(0), plug.GetOutputChannel(0)->scratch.data());
}

TEST_F(Channels, ThirtyTwoBitBlockEqualsSixtyFourBitUpToFloatRounding) {
  const std::vector<double> in64 = Ramp(64);
  std::vector<float> in32 = ToFloat(in64);
  // Widens the rounded floats instead of reusing in64. Otherwise the two runs would start from
  // different inputs and the outputs could differ for that reason alone.
  std::vector<double> in_exact(in32.begin(), in32.end()), out64(64);
  std::vector<float> out32(64, 9.0f);
  float* ins32[] = {in32.data()};
  float* outs32[] = {out32.data()};
  plug.AttachInputBuffers(0, 1, ins32, 64);
  plug.AttachOutputBuffers(0, 1, outs32);
  plug.ProcessBuffers<float>(64);
  double* ins64[] = {in_exact.data()};
  double* outs64[] = {out64.data()};
  plug.AttachInputBuffers(0, 1, ins64, 64);
  plug.AttachOutputBuffers(0, 1, outs64);
  plug.ProcessBuffers<double>(64);
  // The 32-bit run also computes in double, so rounding its result to float is the one difference
  // left.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out32[i], static_cast<float>(out64[i])) << i;
}

TEST_F(Channels, AccumulatingAddsConvertedResultToHostContent) {
  std::vector<float> in = ToFloat(Ramp(64)), out(64);
  for (int i = 0; i < 64; ++i) out[i] = 0.5f * i;
  const std::vector<float> before = out;
  float* ins[] = {in.data()};
  float* outs[] = {out.data()};
  plug.AttachInputBuffers(0, 1, ins, 64);
  plug.AttachOutputBuffers(0, 1, outs);
  plug.ProcessBuffers<float>(64, BlockRun::kAccumulate);
  // The product is rounded to float first and then added as a float. Adding in double and rounding
  // once could give another last bit.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], before[i] + static_cast<float>(0.1 * static_cast<double>(in[i]))) << i;
}

TEST_F(Channels, PassThroughCopiesInputInBothSampleSizes) {
  // The output starts at 9, a value the input cannot contain, so a sample that was not written is
  // noticed.
  std::vector<float> in32 = ToFloat(Ramp(64)), out32(64, 9.0f);
  float* ins32[] = {in32.data()};
  float* outs32[] = {out32.data()};
  plug.AttachInputBuffers(0, 1, ins32, 64);
  plug.AttachOutputBuffers(0, 1, outs32);
  plug.ProcessBuffers<float>(64, BlockRun::kPassThrough);
  EXPECT_EQ(out32, in32);
  EXPECT_TRUE(plug.frames_seen.empty()) << "the effect's ProcessBlock is not called";

  std::vector<double> in64 = Ramp(64), out64(64, 9.0);
  double* ins64[] = {in64.data()};
  double* outs64[] = {out64.data()};
  plug.AttachInputBuffers(0, 1, ins64, 64);
  plug.AttachOutputBuffers(0, 1, outs64);
  plug.ProcessBuffers<double>(64, BlockRun::kPassThrough);
  EXPECT_EQ(out64, in64);
}

TEST(ChannelPassThrough, SecondOutputWithoutInputGetsSilence) {
  TestPlug plug("1-2");
  plug.SetMaxBlockSize(16);
  plug.SetInputChannelConnections(0, 1, true);
  plug.SetOutputChannelConnections(0, 2, true);
  std::vector<double> in = Ramp(16), out0(16, 9.0), out1(16, 9.0);
  double* ins[] = {in.data()};
  double* outs[] = {out0.data(), out1.data()};
  plug.AttachInputBuffers(0, 1, ins, 16);
  plug.AttachOutputBuffers(0, 2, outs);
  plug.ProcessBuffers<double>(16, BlockRun::kPassThrough);
  EXPECT_EQ(out0, in);
  // Output 1 has no input with the same index. It must be cleared, or the host would hear whatever
  // its buffer held before, here 9.
  EXPECT_EQ(out1, std::vector<double>(16, 0.0));
}

TEST(ChannelScratch, SetMaxBlockSizeZeroesOnChangeOnly) {
  TestPlug plug;
  plug.SetInputChannelConnections(0, 1, true);
  plug.SetOutputChannelConnections(0, 1, true);
  // There is no scratch memory until a block size is set.
  EXPECT_TRUE(plug.GetInputChannel(0)->scratch.empty());
  plug.SetMaxBlockSize(512);
  EXPECT_EQ(plug.GetBlockSize(), 512);
  EXPECT_EQ(plug.GetInputChannel(0)->scratch, std::vector<double>(512, 0.0));
  EXPECT_EQ(plug.GetOutputChannel(0)->scratch, std::vector<double>(512, 0.0));
  std::vector<float> in(512, 0.75f);
  float* ins[] = {in.data()};
  // Attaching floats converts them into scratch at once, before any run. This puts 0.75, exact in
  // both types, there as a marker: setting the same size again must leave it, while a new size
  // clears it.
  plug.AttachInputBuffers(0, 1, ins, 512);
  plug.SetMaxBlockSize(512);
  EXPECT_EQ(plug.GetInputChannel(0)->scratch, std::vector<double>(512, 0.75));
  plug.SetMaxBlockSize(-3);  // refused
  EXPECT_EQ(plug.GetBlockSize(), 512);
  plug.SetMaxBlockSize(32);
  EXPECT_EQ(plug.GetInputChannel(0)->scratch, std::vector<double>(32, 0.0));
  // Resizing can move the scratch memory, so the slot must follow it to the new address.
  EXPECT_EQ(plug.InputSlot(0), plug.GetInputChannel(0)->scratch.data());
  plug.ZeroScratchBuffers();
  EXPECT_EQ(plug.GetOutputChannel(0)->scratch, std::vector<double>(32, 0.0));
}

TEST(ChannelConnections, DisconnectedChannelsUseScratchAndTakeNoHostBuffer) {
  TestPlug plug("2-2");
  plug.SetMaxBlockSize(8);
  plug.SetInputChannelConnections(0, 2, true);
  plug.SetOutputChannelConnections(0, 2, true);
  // A 32-bit block leaves its samples in channel 0's scratch buffer.
  std::vector<float> first(8, 0.5f), dummy(8);
  float* ins[] = {first.data(), first.data()};
  float* outs[] = {dummy.data(), dummy.data()};
  plug.AttachInputBuffers(0, 2, ins, 8);
  plug.AttachOutputBuffers(0, 2, outs);
  // The 0.5 samples stay behind in channel 0's scratch and are what that channel reads once it is
  // disconnected below.
  plug.ProcessBuffers<float>(8);

  plug.SetInputChannelConnections(0, 1, false);
  plug.SetOutputChannelConnections(0, 1, false);
  EXPECT_FALSE(plug.IsInChannelConnected(0));
  EXPECT_TRUE(plug.IsInChannelConnected(1));
  // Index 2 is past the last channel and counts as not connected.
  EXPECT_FALSE(plug.IsInChannelConnected(2));
  std::vector<double> in(8, 2.0), out(8, 9.0);
  // One pointer is enough although two channels are attached, because disconnected channels use up
  // no entry. Indexing this array by channel number would read past its end.
  double* ins64[] = {in.data()};  // goes to channel 1, the first connected one
  double* outs64[] = {out.data()};
  plug.AttachInputBuffers(0, 2, ins64, 8);
  plug.AttachOutputBuffers(0, 2, outs64);
  EXPECT_EQ(plug.InputSlot(0), plug.GetInputChannel(0)->scratch.data());
  EXPECT_EQ(plug.InputSlot(1), in.data());
  EXPECT_EQ(plug.OutputSlot(1), out.data());
  plug.ProcessBuffers<double>(8);
  // Channel 1 gives 2.0 * 0.1 = 0.2 and channel 0 gives 0.5 * 0.1 = 0.05. Factors that are powers
  // of two add no rounding, so exact comparison holds.
  EXPECT_EQ(out, std::vector<double>(8, 0.2));
  // The disconnected input read the last converted block; its output went to scratch.
  EXPECT_EQ(plug.GetOutputChannel(0)->scratch, std::vector<double>(8, 0.05));
}

TEST(ChannelConnections, RangesOutsideTheChannelsAreIgnored) {
  IPlugBase plug(host_test::ShaperIdentity(), kInterfaceVST3);  // starts disconnected
  plug.SetMaxBlockSize(4);
  // The arguments are first channel and count. This range is clipped to the one input that exists,
  // while the output range after it starts beyond the one output and connects nothing.
  plug.SetInputChannelConnections(-5, 100, true);
  plug.SetOutputChannelConnections(1, 3, true);
  EXPECT_TRUE(plug.IsInChannelConnected(0));
  EXPECT_FALSE(plug.IsOutChannelConnected(0));
  // First plus count would overflow an int here, so the range must be limited without forming that
  // sum in 32 bits.
  plug.SetOutputChannelConnections(INT32_MAX, INT32_MAX, true);
  // A negative count covers no channel, so input 0 stays connected.
  plug.SetInputChannelConnections(0, -1, false);
  EXPECT_TRUE(plug.IsInChannelConnected(0));
  EXPECT_EQ(plug.GetInputChannel(1), nullptr);
  EXPECT_EQ(plug.InputSlot(-1), nullptr);
}

TEST_F(Channels, NullHostBuffersLeaveChannelsOnScratch) {
  // Null arrives in two forms: an array whose entry is null and, further down, a null array. In
  // both cases the effect still runs the full 64 frames, reading zeros from scratch and writing
  // its result to scratch.
  float* none32[] = {nullptr};
  double* none64[] = {nullptr};
  plug.AttachInputBuffers(0, 1, none32, 64);
  plug.AttachOutputBuffers(0, 1, none32);
  plug.ProcessBuffers<float>(64);
  plug.AttachInputBuffers(0, 1, static_cast<double**>(nullptr), 64);
  plug.AttachOutputBuffers(0, 1, none64);
  plug.ProcessBuffers<double>(64);
  EXPECT_EQ(plug.frames_seen, (std::vector<int>{64, 64}));
  EXPECT_EQ(plug.GetOutputChannel(0)->scratch, std::vector<double>(64, 0.0));
}

TEST_F(Channels, BlocksLongerThanBlockSizeRunInPieces) {
  // 202 frames at a block size of 64 make three full pieces and a rest of 10.
  const int frames = 64 * 3 + 10;
  const std::vector<double> in64 = Ramp(frames);
  std::vector<float> in32 = ToFloat(in64), out32(frames, 9.0f);
  float* ins[] = {in32.data()};
  float* outs[] = {out32.data()};
  plug.AttachInputBuffers(0, 1, ins, frames);
  plug.AttachOutputBuffers(0, 1, outs);
  plug.ProcessBuffers<float>(frames);
  EXPECT_EQ(plug.frames_seen, (std::vector<int>{64, 64, 64, 10}));
  for (int i = 0; i < frames; ++i) EXPECT_EQ(out32[i], static_cast<float>(0.1 * static_cast<double>(in32[i]))) << i;

  std::vector<double> in(in64), out(frames, 9.0);
  double* ins64[] = {in.data()};
  double* outs64[] = {out.data()};
  plug.AttachInputBuffers(0, 1, ins64, frames);
  plug.AttachOutputBuffers(0, 1, outs64);
  plug.ProcessBuffers<double>(frames);
  // Compares over the whole length, because 64-bit pieces work in host memory and the pointers
  // must advance with each piece: the second one starts at sample 64.
  for (int i = 0; i < frames; ++i) EXPECT_EQ(out[i], 0.1 * in[i]) << i;
}

// No block size is set here, so there is no scratch to work with. The output is still overwritten
// with zeros, so the host does not read its old 9s.
TEST(ChannelScratch, WithoutBlockSizeNothingRunsAndHostReadsSilence) {
  TestPlug plug;
  plug.SetInputChannelConnections(0, 1, true);
  plug.SetOutputChannelConnections(0, 1, true);
  std::vector<float> in(16, 1.0f), out(16, 9.0f);
  float* ins[] = {in.data()};
  float* outs[] = {out.data()};
  plug.AttachInputBuffers(0, 1, ins, 16);
  plug.AttachOutputBuffers(0, 1, outs);
  plug.ProcessBuffers<float>(16);
  EXPECT_TRUE(plug.frames_seen.empty());
  EXPECT_EQ(out, std::vector<float>(16, 0.0f));
}

TEST(Denormals, FlushToZeroHoldsDuringEveryRunAndIsRestoredAfter) {
  // The test needs the mode to be off at the start; otherwise seeing it on during a run would
  // prove nothing.
  ASSERT_FALSE(DenormalsGuard::FlushToZeroActive());
  TestPlug plug;
  plug.Setup(44100, 32);
  std::vector<float> in32(32, 0.5f), out32(32);
  std::vector<double> in64(32, 0.5), out64(32);
  float* i32[] = {in32.data()};
  float* o32[] = {out32.data()};
  double* i64[] = {in64.data()};
  double* o64[] = {out64.data()};
  const struct {
    const char* what;
    // Each entry has the same signature and ignores the buffers it does not need. The lambdas
    // capture nothing, so they convert to plain function pointers.
    void (*run)(TestPlug&, float**, float**, double**, double**);
  } runs[] = {
      {"64-bit",
       [](TestPlug& p, float**, float**, double** i, double** o) {
         p.AttachInputBuffers(0, 1, i, 32);
         p.AttachOutputBuffers(0, 1, o);
         p.ProcessBuffers<double>(32);
       }},
      {"32-bit",
       [](TestPlug& p, float** i, float** o, double**, double**) {
         p.AttachInputBuffers(0, 1, i, 32);
         p.AttachOutputBuffers(0, 1, o);
         p.ProcessBuffers<float>(32);
       }},
      {"accumulating",
       [](TestPlug& p, float** i, float** o, double**, double**) {
         p.AttachInputBuffers(0, 1, i, 32);
         p.AttachOutputBuffers(0, 1, o);
         p.ProcessBuffers<float>(32, BlockRun::kAccumulate);
       }},
      {"offline 64", [](TestPlug& p, float**, float**, double** i, double** o) { p.Process(i, o, 32); }},
      {"offline 32", [](TestPlug& p, float** i, float** o, double**, double**) { p.Process(i, o, 32); }},
  };
  for (const auto& r : runs) {
    // Cleared before each run, since a true left by the previous one would hide a run without the
    // guard.
    plug.flush_to_zero_seen = false;
    r.run(plug, i32, o32, i64, o64);
    EXPECT_TRUE(plug.flush_to_zero_seen) << r.what;
    EXPECT_FALSE(DenormalsGuard::FlushToZeroActive()) << r.what << ": caller's state restored";
  }
}

TEST(Denormals, GuardFlushesSubnormalsAndNestsRestoringOuterState) {
  // Volatile forces the products to be computed at run time. A compiler folding them beforehand
  // would not see the flush mode.
  volatile double tiny = 1e-310;  // subnormal
  volatile double half = 0.5;
  EXPECT_NE(tiny * half, 0.0);
  {
    DenormalsGuard outer;
    EXPECT_TRUE(DenormalsGuard::FlushToZeroActive());
    EXPECT_EQ(tiny * half, 0.0);
    {
      DenormalsGuard inner;
      EXPECT_TRUE(DenormalsGuard::FlushToZeroActive());
    }
    // The inner guard must put back what it found, which is on, and not simply switch the mode
    // off.
    EXPECT_TRUE(DenormalsGuard::FlushToZeroActive());
  }
  EXPECT_FALSE(DenormalsGuard::FlushToZeroActive());
  EXPECT_NE(tiny * half, 0.0);
}

#ifdef RUVO_HAVE_MXCSR
// A guard that guesses from the last block: whatever the caller set (either
// mode alone counts as off) and whatever the guess, both modes hold inside,
// the caller's modes come back after and the guess becomes what was found.
TEST(Denormals, AGuessingGuardSetsBothModesFromAnyCallerStateAndRestoresIt) {
  // The two MXCSR bits: flush-to-zero clears subnormal results, and denormals-are-zero reads
  // subnormal operands as 0.
  constexpr uint32_t kFtz = 0x8000, kDaz = 0x0040;
  volatile double tiny = 1e-310;  // subnormal
  volatile double half = 0.5, big = 0x1p100;
  const uint32_t caller_modes[] = {0, kFtz, kDaz, kFtz | kDaz};
  const uint32_t original = _mm_getcsr();
  for (const uint32_t modes : caller_modes) {
    for (const bool guess : {false, true}) {
      // Clears both bits before setting the wanted ones, so that each case starts from exactly
      // that state and leaves the other control bits alone.
      _mm_setcsr((original & ~(kFtz | kDaz)) | modes);
      // Goes in as the guess and comes back as what the guard found. It is true just when both
      // bits were on, so one mode alone gives false.
      bool both_were_on = guess;
      {
        const DenormalsGuard guard(both_were_on);
        EXPECT_TRUE(DenormalsGuard::FlushToZeroActive()) << modes << " " << guess;
        // The bits: under DAZ a comparison reads a subnormal as 0.
        EXPECT_EQ(std::bit_cast<uint64_t>(tiny * big), 0u) << modes << " " << guess;
        // Tells the two modes apart. Above, 1e-310 times 2^100 is a normal number, about 1.3e-280,
        // so a zero there comes from the operand being read as 0. Here both operands are normal
        // and the result, 2^-1023, is subnormal, so a zero comes from flushing the result.
        EXPECT_EQ(std::bit_cast<uint64_t>(0x1p-1022 * half), 0u) << modes << " " << guess;
      }
      EXPECT_EQ(_mm_getcsr() & (kFtz | kDaz), modes) << guess;
      EXPECT_EQ(both_were_on, modes == (kFtz | kDaz)) << modes << " " << guess;
    }
  }
  // The register belongs to the thread and outlives the test, so later tests would otherwise
  // inherit the last case.
  _mm_setcsr(original);
}
#endif

TEST(Offline, ProcessesMonoBlocksAndPassesThroughWhenBypassed) {
  TestPlug plug;
  plug.Setup(48000, 16);
  EXPECT_EQ(plug.GetSampleRate(), 48000);
  EXPECT_EQ(plug.GetBlockSize(), 16);
  std::vector<double> in = Ramp(16), out(16);
  double* ins[] = {in.data()};
  double* outs[] = {out.data()};
  plug.Process(ins, outs, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 0.1 * in[i]);
  // Bypass applies to the offline calls of both sample sizes. The output still holds the processed
  // block, so equality with the input shows that it was overwritten.
  plug.SetBypassed(true);
  plug.Process(ins, outs, 16);
  EXPECT_EQ(out, in);
  std::vector<float> in32 = ToFloat(in), out32(16);
  float* i32[] = {in32.data()};
  float* o32[] = {out32.data()};
  plug.Process(i32, o32, 16);
  EXPECT_EQ(out32, in32);
}

}  // namespace
