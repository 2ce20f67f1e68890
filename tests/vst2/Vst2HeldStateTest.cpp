// The audio thread never waits for the instance lock: while another thread
// holds it through a program change or a chunk load and then keeps it, 100
// blocks complete with the output of the state before the change, and the
// first block after the lock is let go has the whole change. The effect is
// linked in, so the test can hold its lock; the host drives the record.

#include <gtest/gtest.h>

#include <vector>

#include "formats/vst2/RuvoPlugAdapter.h"
#include "tests/support/HeldState.h"
#include "tests/vst2/VstTestHost.h"

using namespace vst2;

namespace {

constexpr int kFrames = 64;
constexpr int kDryWet = 11;
constexpr int kMakeup = 10;

intptr_t RealtimeHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  if (opcode == audioMasterVersion) return 2400;
  if (opcode == audioMasterGetCurrentProcessLevel) return kVstProcessLevelRealtime;
  return 0;
}

// One instance of the linked effect, created as the module's entry point
// creates it and set up as a host resumes it.
class Instance {
 public:
  Instance() : plug_(MakePlug(PlugInstanceInfo{&RealtimeHost})) {
    plug_->FinishCreation();
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effSetBlockSize, 0, kFrames);
    Dispatch(effMainsChanged, 0, 1);
  }
  ~Instance() {
    Dispatch(effMainsChanged, 0, 0);
    Dispatch(effClose);
  }
  IPlugVST& plug() { return *plug_; }
  AEffect* record() { return plug_->GetEffect(); }
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
    return record()->dispatcher(record(), opcode, index, value, ptr, opt);
  }
  std::vector<uint8_t> ProgramChunk() {
    void* data = nullptr;
    const intptr_t size = Dispatch(effGetChunk, 1, 0, &data);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
  }
  static std::vector<float> Input(int k) {
    const std::vector<float> signal = vst2test::ClickSignal(kFrames * (k % 8 + 1));
    return std::vector<float>(signal.end() - kFrames, signal.end());
  }
  std::vector<float> Block(int k) {
    std::vector<float> in = Input(k), out(kFrames);
    float* ins[] = {in.data()};
    float* outs[] = {out.data()};
    record()->processReplacing(record(), ins, outs, kFrames);
    return out;
  }

 private:
  IPlugVST* plug_;
};

struct Change {
  const char* name;
  // Applied through the dispatcher, on the held instance and the reference alike.
  void (*apply)(Instance& fx, const std::vector<uint8_t>& chunk);
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class Vst2HeldState : public testing::TestWithParam<Change> {};

}  // namespace

TEST_P(Vst2HeldState, BlocksRunOnWithTheOldStateAndTheFirstBlockAfterTheReleaseHasTheWholeChange) {
  std::vector<uint8_t> chunk;
  {
    Instance source;
    source.record()->setParameter(source.record(), kDryWet, 0.25f);
    source.record()->setParameter(source.record(), kMakeup, 0.75f);
    chunk = source.ProgramChunk();
  }
  Instance held, reference;
  const auto outcome =
      heldstate::RunWhileStateHeld<float>([&] { return held.plug().HoldState(); },
                                          [&] { GetParam().apply(held, chunk); }, [&](int k) { return held.Block(k); });
  ASSERT_TRUE(outcome.hold.held);
  ASSERT_TRUE(outcome.hold.done_while_held) << "a block waited for the instance lock";
  ASSERT_EQ(outcome.while_held.size(), static_cast<size_t>(heldstate::kBlocks));
  for (int k = 0; k < heldstate::kBlocks; ++k) {
    const std::vector<float> expected = reference.Block(k);
    ASSERT_EQ(outcome.while_held[static_cast<size_t>(k)], expected) << "block " << k;
  }
  GetParam().apply(reference, chunk);
  const std::vector<float> changed = reference.Block(heldstate::kBlocks);
  EXPECT_EQ(outcome.after, changed);
  EXPECT_NE(outcome.after, outcome.while_held.front()) << "the change must be audible to show";
}

INSTANTIATE_TEST_SUITE_P(Changes, Vst2HeldState,
                         testing::Values(Change{"ProgramChunk",
                                                [](Instance& fx, const std::vector<uint8_t>& chunk) {
                                                  fx.Dispatch(effSetChunk, 1, static_cast<intptr_t>(chunk.size()),
                                                              const_cast<uint8_t*>(chunk.data()));
                                                }},
                                         Change{"SecondProgram",
                                                [](Instance& fx, const std::vector<uint8_t>&) {
                                                  fx.Dispatch(effSetProgram, 0, 1);
                                                }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A host that sets up while it processes (a rate change on another thread)
// gets the block back at once, unshaped, instead of a wait or silence.
TEST(Vst2HeldSetUp, ABlockDuringASetUpCallPassesItsInputThrough) {
  Instance fx;
  const auto [outcome, output] =
      heldstate::BlockWhileHeld([&] { return fx.plug().HoldForSetup(); }, [&] { return fx.Block(3); });
  ASSERT_TRUE(outcome.held);
  EXPECT_TRUE(outcome.done_while_held);
  EXPECT_EQ(output, Instance::Input(3));
  EXPECT_NE(fx.Block(3), Instance::Input(3)) << "the effect shapes the block once the set-up is done";
}
