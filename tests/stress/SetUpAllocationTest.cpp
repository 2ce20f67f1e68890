// Nothing allocates, frees or maps memory on the audio thread after the host
// has set up: the first block after activation, the first after a rate
// change and a new activation, a block of the largest size the host
// declared and one twice as long (which runs in pieces), in every module,
// loaded from disk and driven through its binary interface.

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lv2/LilvHost.h"
#include "tests/stress/WatchedThread.h"
#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"

namespace {

// Storage for blocks of this many frames comes from mmap when it is made.
constexpr int kMaxFrames = 32768;
constexpr int kFirstFrames = 64;

// The blocks after one set-up, on the calling thread: what they cost and
// whether each one ran.
struct Blocks {
  Counts counts;
  int failed;
};

template <class Block>
Blocks WatchBlocksAfterSetUp(Block block) {
  int failed = 0;
  const Counts counts = WatchThisThread([&] {
    for (const int frames : {kFirstFrames, kMaxFrames, 2 * kMaxFrames, kFirstFrames})
      if (!block(frames)) ++failed;
  });
  return {counts, failed};
}

void ExpectNothingAllocated(const Blocks& blocks, const char* after) {
  SCOPED_TRACE(after);
  EXPECT_EQ(blocks.failed, 0);
  EXPECT_EQ(blocks.counts.allocations, 0);
  EXPECT_EQ(blocks.counts.releases, 0);
  EXPECT_EQ(blocks.counts.mappings, 0);
  EXPECT_EQ(blocks.counts.threads_created, 0);
}

const std::vector<double>& Signal() {
  static const std::vector<double> drums = testhost::Drums(2 * kMaxFrames, 48000.0);
  return drums;
}

TEST(SetUpAllocation, Vst3BlocksAfterActivationAndARateChangeAllocateNothing) {
  testhost::Module module;
  ASSERT_EQ(module.error(), "");
  testhost::HostApplication host;
  testhost::Effect effect = testhost::CreateEffect(module, &host);
  ASSERT_TRUE(effect.processor);
  // Sized before the watch: the host's buffers are its own business.
  std::vector<double> in(Signal()), out(in.size());
  auto block = [&](int frames) {
    in.resize(static_cast<size_t>(frames));
    return testhost::Process64(effect, in, out, nullptr, vst3::kRealtime) == vst3::kResultOk;
  };
  for (const auto& [rate, after] : {std::pair{48000.0, "activation"}, std::pair{96000.0, "a rate change"}}) {
    ASSERT_EQ(testhost::Prepare(effect, rate, kMaxFrames, vst3::kSample64, vst3::kRealtime), vst3::kResultOk);
    out.reserve(2 * kMaxFrames);
    in.reserve(2 * kMaxFrames);
    ExpectNothingAllocated(WatchBlocksAfterSetUp(block), after);
    effect.component->setActive(0);
  }
  effect.component->terminate();
}

intptr_t QuietHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

TEST(SetUpAllocation, Vst2BlocksAfterResumeAndARateChangeAllocateNothing) {
  vst2test::LoadedModule module(vst2test::ModulePath());
  ASSERT_TRUE(module.Loaded()) << module.Error();
  vst2::AEffect* effect = module.EntryPoint()(&QuietHost);
  ASSERT_NE(effect, nullptr);
  auto dispatch = [effect](int32_t opcode, intptr_t value = 0, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, 0, value, nullptr, opt);
  };
  std::vector<float> in(Signal().begin(), Signal().end()), out(in.size());
  float* ins[] = {in.data()};
  float* outs[] = {out.data()};
  auto block = [&](int frames) {
    effect->processReplacing(effect, ins, outs, frames);
    return true;
  };
  dispatch(vst2::effOpen);
  dispatch(vst2::effSetBlockSize, kMaxFrames);
  for (const auto& [rate, after] : {std::pair{48000.0f, "resume"}, std::pair{96000.0f, "a rate change"}}) {
    dispatch(vst2::effSetSampleRate, 0, rate);
    dispatch(vst2::effMainsChanged, 1);
    ExpectNothingAllocated(WatchBlocksAfterSetUp(block), after);
    dispatch(vst2::effMainsChanged, 0);
  }
  dispatch(vst2::effClose);
}

TEST(SetUpAllocation, Lv2RunsAfterActivationAtEitherRateAllocateNothing) {
  lv2test::LilvHost host;
  std::vector<float> in(Signal().begin(), Signal().end()), out(in.size());
  // A rate is the instance's from its creation on.
  for (const auto& [rate, after] : {std::pair{48000.0, "activation"}, std::pair{96000.0, "another rate"}}) {
    lv2test::Instance fx(host, rate, kMaxFrames);
    ASSERT_TRUE(fx.Valid());
    // Connected before the watch: looking the ports up is the host's work.
    lilv_instance_connect_port(fx.Raw(), host.PortIndex("in"), in.data());
    lilv_instance_connect_port(fx.Raw(), host.PortIndex("out"), out.data());
    auto block = [&](int frames) {
      lilv_instance_run(fx.Raw(), static_cast<uint32_t>(frames));
      return true;
    };
    fx.Activate();
    ExpectNothingAllocated(WatchBlocksAfterSetUp(block), after);
    fx.Deactivate();  // and again, as a host that stops and starts its engine
    fx.Activate();
    ExpectNothingAllocated(WatchBlocksAfterSetUp(block), "a second activation");
    fx.Deactivate();
  }
}

}  // namespace
