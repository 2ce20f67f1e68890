// Calls a host makes from its audio thread complete while another thread is
// stuck inside a call that holds the instance lock: here a block whose
// process-level question the host does not answer. A value set meanwhile
// takes effect before the next block, as if it had been set at once.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tests/support/HeldCall.h"
#include "tests/vst2/VstTestHost.h"

using namespace vst2;

namespace {

constexpr int kFrames = 64;
constexpr int kDryWet = 11;
constexpr int kThreshold = 5;
constexpr int kSlope = 6;

// The host: renders offline, so that blocks wait for a table rebuild and
// their bits never depend on timing; while `hold` is set, the next
// process-level question waits at the gate.
heldcall::Gate* g_gate = nullptr;
std::atomic<bool> g_hold{false};

intptr_t HoldingHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode != audioMasterGetCurrentProcessLevel) return 0;
  if (g_hold.exchange(false) && g_gate) g_gate->Pass();
  return kVstProcessLevelOffline;
}

class Instance {
 public:
  explicit Instance(VstPluginMainProc entry) : effect_(entry(&HoldingHost)) {
    if (!effect_) return;
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effSetBlockSize, 0, kFrames);
    Dispatch(effMainsChanged, 0, 1);
  }
  ~Instance() {
    if (!effect_) return;
    Dispatch(effMainsChanged, 0, 0);
    Dispatch(effClose);
  }
  AEffect* record() const { return effect_; }
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }
  std::vector<float> Block(const std::vector<float>& in) {
    std::vector<float> input = in, output(in.size());
    float* ins[] = {input.data()};
    float* outs[] = {output.data()};
    effect_->processReplacing(effect_, ins, outs, static_cast<int32_t>(in.size()));
    return output;
  }

 private:
  AEffect* effect_;
};

struct Change {
  const char* name;
  int index;
  float value;
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class Vst2LockHeld : public testing::TestWithParam<Change> {
 protected:
  void SetUp() override { ASSERT_TRUE(module.Loaded()) << module.Error(); }
  void TearDown() override { g_gate = nullptr; }
  vst2test::LoadedModule module{vst2test::ModulePath()};
};

}  // namespace

TEST_P(Vst2LockHeld, ParameterCallsCompleteAndTheChangeReachesTheNextBlock) {
  const Change change = GetParam();
  const std::vector<float> in = vst2test::ClickSignal(kFrames * 8);
  const std::vector<float> first(in.begin(), in.begin() + kFrames), rest(in.begin() + kFrames, in.end());
  Instance held(module.EntryPoint()), reference(module.EntryPoint());
  ASSERT_TRUE(held.record() && reference.record());

  // The held block applies a change of its own, so it asks the host
  // whether to wait for the table rebuild.
  for (Instance* i : {&held, &reference}) i->record()->setParameter(i->record(), kThreshold, 0.4f);
  heldcall::Gate gate;
  g_gate = &gate;
  g_hold = true;
  float read_back = -1.0f;
  std::vector<float> stuck_block;
  const heldcall::Outcome outcome =
      heldcall::RunWhileHeld([&] { stuck_block = held.Block(first); },
                             [&] { return gate.WaitArrived(std::chrono::seconds(10)); }, [&] { gate.Open(); },
                             [&] {
                               AEffect* e = held.record();
                               e->setParameter(e, change.index, change.value);
                               read_back = e->getParameter(e, change.index);
                             });
  ASSERT_TRUE(outcome.held);
  EXPECT_TRUE(outcome.done_while_held);
  EXPECT_EQ(read_back, change.value);

  // The reference gets the value between the same two blocks, with no one
  // holding the lock; the blocks after it must be the same bits.
  EXPECT_EQ(reference.Block(first), stuck_block);
  AEffect* r = reference.record();
  r->setParameter(r, change.index, change.value);
  EXPECT_EQ(held.Block(rest), reference.Block(rest));
}

INSTANTIATE_TEST_SUITE_P(Changes, Vst2LockHeld,
                         testing::Values(Change{"DryWet", kDryWet, 0.25f},
                                         Change{"SlopeRebuildsTheTable", kSlope, 0.75f}),
                         [](const auto& info) { return std::string(info.param.name); });
