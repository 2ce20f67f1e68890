// The audio path allocates nothing: attach, run and pass-through in both
// sample sizes, and a preset recall as the host's process call makes it.

#include <gtest/gtest.h>

#include "CountingNew.h"
#include "TestPlug.h"
#include "kit/GainTracePublisher.h"

namespace {

using host_test::TestPlug;

TEST(AudioPath, CounterSeesAllocations) {
  // Declared outside the counting scope so that the check runs after the counter is gone.
  int n;
  {
    CountAllocations count;
    // Ten ints need exactly one heap block. Without this proof that the counter works, the zeros
    // expected by the other tests would mean nothing.
    std::vector<int> v(10);
    n = count.count();
  }
  EXPECT_EQ(n, 1);
}

TEST(AudioPath, BlocksInEverySampleSizeAllocateNothing) {
  TestPlug plug;
  plug.Setup(44100, 64);
  std::vector<float> in32(200, 0.5f), out32(200);
  std::vector<double> in64(200, 0.5), out64(200);
  float* i32[] = {in32.data()};
  float* o32[] = {out32.data()};
  double* i64[] = {in64.data()};
  double* o64[] = {out64.data()};
  // The plug records each processed length here. At block size 64, 200 frames become 64, 64, 64
  // and 8, so room is reserved first to keep the recording itself from allocating while counting.
  plug.frames_seen.reserve(100);
  int n;
  {
    CountAllocations count;
    for (int frames : {64, 200}) {  // 200 runs in pieces
      // Buffers are attached again before each run, because a run puts the channel slots back on
      // scratch memory when it ends.
      plug.AttachInputBuffers(0, 1, i32, frames);
      plug.AttachOutputBuffers(0, 1, o32);
      plug.ProcessBuffers<float>(frames);
      plug.AttachInputBuffers(0, 1, i32, frames);
      plug.AttachOutputBuffers(0, 1, o32);
      plug.ProcessBuffers<float>(frames, BlockRun::kAccumulate);
      plug.AttachInputBuffers(0, 1, i32, frames);
      plug.AttachOutputBuffers(0, 1, o32);
      plug.ProcessBuffers<float>(frames, BlockRun::kPassThrough);
      plug.AttachInputBuffers(0, 1, i64, frames);
      plug.AttachOutputBuffers(0, 1, o64);
      plug.ProcessBuffers<double>(frames);
      plug.AttachInputBuffers(0, 1, i64, frames);
      plug.AttachOutputBuffers(0, 1, o64);
      plug.ProcessBuffers<double>(frames, BlockRun::kPassThrough);
      plug.Process(i64, o64, frames);
      plug.Process(i32, o32, frames);
    }
    n = count.count();
  }
  EXPECT_EQ(n, 0);
}

TEST(AudioPath, RecallingAnInitialisedPresetAllocatesNothing) {
  TestPlug plug;
  // The recall records changed indexes in this vector, which must not grow inside the counted
  // scope.
  plug.changed.reserve(1000);
  int n;
  {
    CountAllocations count;
    plug.RecallPreset(1);
    plug.RecallPreset(0);
    n = count.count();
  }
  EXPECT_EQ(n, 0);
  EXPECT_EQ(plug.GetParam(kDryWet)->Value(), 1.0);
}

TEST(AudioPath, PublishingTheGainTraceAllocatesNothing) {
  GainTracePublisher publisher;
  publisher.SetSampleRate(44100);
  publisher.Ring()->SetListening(true);
  std::vector<double> gain(4096, 0.5), input(4096, 0.25);
  int n;
  {
    CountAllocations count;
    // Far more slices than the ring holds: overwriting allocates nothing either.
    for (int b = 0; b < 100; ++b) publisher.Publish(gain.data(), input.data(), 4096);
    n = count.count();
  }
  EXPECT_EQ(n, 0);
  // A publisher that wrote nothing would also allocate nothing. Requiring more written than the
  // ring's capacity proves that the overwriting path ran.
  EXPECT_GT(publisher.Ring()->Written(), static_cast<uint64_t>(GainTraceBuffer::Capacity()));
}

}  // namespace
