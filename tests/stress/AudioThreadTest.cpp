// What the audio thread does when a host automates a gain-curve parameter on
// every block: both modules loaded from disk, driven through their binary
// interfaces, with every allocation, thread creation and join of this
// program (frees and memory mappings too) counted on the thread that
// processes.

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/stress/WatchedThread.h"
#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"

namespace {

constexpr int kBlocks = 10000;
constexpr int kFrames = 64;
// Slope, Softness, Color and Quality: each change rebuilds the gain table.
constexpr int kCurveParameters[] = {6, 7, 8, 9};

// Takes the parameters in turn, so the same one comes back after four blocks.
int CurveParameter(int block) { return kCurveParameters[block % 4]; }
// Steps through 0/96 to 96/96, both ends included. As 97 and 4 share no factor, each parameter
// meets each position within 388 blocks, and a parameter's next value differs from its last one.
double Position(int block) { return (block % 97) / 96.0; }

TEST(AudioThread, CurveAutomationThroughVst3QueuesAllocatesNothingAndStartsNoThread) {
  testhost::Module module;
  ASSERT_EQ(module.error(), "");
  testhost::HostApplication host;
  testhost::Effect effect = testhost::CreateEffect(module, &host);
  ASSERT_TRUE(effect.processor);
  ASSERT_EQ(testhost::Prepare(effect, 48000.0, kFrames, vst3::kSample64, vst3::kRealtime), vst3::kResultOk);
  const std::vector<double> input = testhost::Drums(kFrames);
  std::vector<double> output(kFrames);
  testhost::OneChange change;
  // One block runs before the counting starts, so work done only on the first call stays out of
  // the counts.
  ASSERT_EQ(testhost::Process64(effect, input, output, nullptr, vst3::kRealtime), vst3::kResultOk);

  // Failures are tallied in a plain int and checked after the watched section, because a failing
  // test assertion inside it could allocate and spoil the counts.
  int failed_calls = 0;
  const Counts counts = WatchThisThread([&] {
    for (int block = 0; block < kBlocks; ++block) {
      change.Set(static_cast<vst3::ParamID>(CurveParameter(block)), Position(block));
      if (testhost::Process64(effect, input, output, &change, vst3::kRealtime) != vst3::kResultOk) ++failed_calls;
    }
  });
  EXPECT_EQ(failed_calls, 0);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
  EXPECT_EQ(counts.mappings, 0);
  EXPECT_EQ(counts.threads_created, 0);
  EXPECT_EQ(counts.threads_joined, 0);
  effect.component->setActive(0);
  effect.component->terminate();
}

// Answers the version and nothing else; records nothing, so it allocates nothing.
intptr_t QuietHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

TEST(AudioThread, CurveAutomationThroughVst2SetParameterAllocatesNothingAndStartsNoThread) {
  vst2test::LoadedModule module(vst2test::ModulePath());
  ASSERT_TRUE(module.Loaded()) << module.Error();
  vst2::AEffect* effect = module.EntryPoint()(&QuietHost);
  ASSERT_NE(effect, nullptr);
  // The order matters: open first, then sample rate and block size, and switch the effect on last,
  // before the first block is processed.
  effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
  effect->dispatcher(effect, vst2::effSetBlockSize, 0, kFrames, nullptr, 0.0f);
  effect->dispatcher(effect, vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
  std::vector<float> input(kFrames), output(kFrames);
  const std::vector<double> drums = testhost::Drums(kFrames);
  // Narrows the doubles to float in storage that already has kFrames elements. The pointers in ins
  // and outs are taken afterwards and stay valid as long as neither vector reallocates.
  input.assign(drums.begin(), drums.end());
  float* ins[] = {input.data()};
  float* outs[] = {output.data()};
  effect->processReplacing(effect, ins, outs, kFrames);

  float read_back = 0;
  const Counts counts = WatchThisThread([&] {
    for (int block = 0; block < kBlocks; ++block) {
      effect->setParameter(effect, CurveParameter(block), static_cast<float>(Position(block)));
      // Puts getParameter under the same watch. The positions sent are never negative, so a sum
      // above zero shows that changes really arrived and could be read back.
      read_back += effect->getParameter(effect, CurveParameter(block));
      effect->processReplacing(effect, ins, outs, kFrames);
    }
  });
  EXPECT_GT(read_back, 0.0f);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
  EXPECT_EQ(counts.mappings, 0);
  EXPECT_EQ(counts.threads_created, 0);
  EXPECT_EQ(counts.threads_joined, 0);
  effect->dispatcher(effect, vst2::effMainsChanged, 0, 0, nullptr, 0.0f);
  // Closing ends the life of the instance, so effect must not be used after this call.
  effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
}

// The instance's worker, counted on every thread: started once when the
// instance is made, never again however often the curve changes, and joined
// by the destructor even when that comes while a rebuild runs.
struct Lifetime {
  // Each field is a difference between two readings of a program-wide counter, not a total.
  long created_with_instance, created_by_automation, joined_by_destruction;
};

// Runs one instance through its life and reads the counters between the stages. The counters cover
// all threads, so nothing else in the program may start or join threads meanwhile; the two modules
// are therefore measured one after the other.
template <class Make, class Change, class Destroy>
Lifetime WorkerLifetime(Make make, Change change, Destroy destroy) {
  const long created = all_created;
  make();
  const long after_make = all_created;
  for (int block = 0; block < 1000; ++block) change(block);
  const long after_automation = all_created;
  // Read before the last change, so a join during that change would also count towards the
  // destruction.
  const long joined_before_destroy = all_joined;
  // This has to be a real change to set off a rebuild. With the callers below, parameter 6 last
  // got 997 % 97 = 27, so 27/96, in block 996, and now gets 1/96.
  change(0);  // starts a rebuild of 262144 entries, still running below
  destroy();
  return {after_make - created, after_automation - after_make, all_joined - joined_before_destroy};
}

// Both modules are loaded before the first reading, so threads started by loading them do not
// count as the instance's worker.
TEST(GainTableWorker, StartsWithTheInstanceOnceAndIsJoinedWhenItIsDestroyedDuringARebuild) {
  testhost::Module vst3_module;
  ASSERT_EQ(vst3_module.error(), "");
  vst2test::LoadedModule vst2_module(vst2test::ModulePath());
  ASSERT_TRUE(vst2_module.Loaded()) << vst2_module.Error();
  testhost::HostApplication host;
  testhost::Effect vst3;
  testhost::OneChange change;
  const std::vector<double> input = testhost::Drums(kFrames);
  std::vector<double> output(kFrames);
  vst2::AEffect* vst2 = nullptr;
  std::vector<float> input32(input.begin(), input.end()), output32(kFrames);
  float* ins[] = {input32.data()};
  float* outs[] = {output32.data()};

  const Lifetime through_vst3 = WorkerLifetime(
      [&] {
        vst3 = testhost::CreateEffect(vst3_module, &host);
        testhost::Prepare(vst3, 48000.0, kFrames, vst3::kSample64, vst3::kRealtime);
      },
      [&](int block) {
        change.Set(static_cast<vst3::ParamID>(CurveParameter(block)), Position(block + 1));
        testhost::Process64(vst3, input, output, &change, vst3::kRealtime);
      },
      [&] {
        vst3.component->setActive(0);
        vst3.component->terminate();
        // Drops the references held here while still inside destroy, so that a join caused by the
        // release is counted.
        vst3 = testhost::Effect();
      });
  const Lifetime through_vst2 = WorkerLifetime(
      [&] {
        vst2 = vst2_module.EntryPoint()(&QuietHost);
        vst2->dispatcher(vst2, vst2::effOpen, 0, 0, nullptr, 0.0f);
        vst2->dispatcher(vst2, vst2::effSetBlockSize, 0, kFrames, nullptr, 0.0f);
        vst2->dispatcher(vst2, vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
      },
      [&](int block) {
        vst2->setParameter(vst2, CurveParameter(block), static_cast<float>(Position(block + 1)));
        vst2->processReplacing(vst2, ins, outs, kFrames);
      },
      [&] { vst2->dispatcher(vst2, vst2::effClose, 0, 0, nullptr, 0.0f); });

  // Both modules must give the same three numbers: one thread made with the instance, none by 1000
  // changes, one joined at the end.
  for (const auto& [name, lifetime] : {std::pair{"vst3", through_vst3}, std::pair{"vst2", through_vst2}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lifetime.created_with_instance, 1);
    EXPECT_EQ(lifetime.created_by_automation, 0);
    EXPECT_EQ(lifetime.joined_by_destruction, 1);
  }
}

}  // namespace
