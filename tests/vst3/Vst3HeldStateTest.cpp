// The audio thread never waits for the instance lock: while another thread
// holds it through a state load and then keeps it, 100 process calls
// complete with the output of the state before the load, and the first call
// after the lock is let go has the whole state. The effect is linked in, so
// the test can hold its lock; the host drives its interfaces.

#include <gtest/gtest.h>

#include <vector>

#include "formats/vst3/RuvoPlugAdapter.h"
#include "tests/support/HeldState.h"
#include "tests/vst3/TestHost.h"

using namespace vst3;

namespace {

constexpr int kFrames = 64;
constexpr ParamID kMakeup = 10;
constexpr ParamID kDryWet = 11;

// One instance of the linked effect, prepared for real time.
class Instance {
 public:
  Instance() : plug_(MakePlug(PlugInstanceInfo{})) {
    effect_.component = testhost::Ptr<IComponent>(static_cast<IComponent*>(plug_));
    effect_.component->initialize(&host_);
    effect_.processor = testhost::Ptr<IAudioProcessor>::Query(effect_.component.get());
    effect_.controller = testhost::Ptr<IEditController>::Query(effect_.component.get());
    testhost::Prepare(effect_, 48000.0, kFrames, kSample32, kRealtime);
  }
  ~Instance() {
    effect_.component->setActive(0);
    effect_.component->terminate();
  }
  IPlugVST3& plug() { return *plug_; }
  testhost::Effect& effect() { return effect_; }
  static std::vector<float> Input(int k) {
    const std::vector<double> drums = testhost::Drums(kFrames * (k % 8 + 1), 48000.0);
    return std::vector<float>(drums.end() - kFrames, drums.end());
  }
  // Block k, carrying changes when given.
  std::vector<float> Block(int k, IParameterChanges* changes = nullptr) {
    const std::vector<float> in = Input(k);
    std::vector<float> out;
    testhost::Process32(effect_, in, out, changes, kRealtime);
    return out;
  }

 private:
  testhost::HostApplication host_;
  IPlugVST3* plug_;
  testhost::Effect effect_;
};

}  // namespace

TEST(Vst3HeldState, ProcessCallsRunOnWithTheOldStateAndTheFirstCallAfterTheReleaseHasTheWholeState) {
  std::vector<uint8_t> state;
  {
    Instance source;
    source.effect().controller->setParamNormalized(kDryWet, 0.25);
    source.effect().controller->setParamNormalized(kMakeup, 0.75);
    state = testhost::SaveState(source.effect());
  }
  Instance held, reference;
  const auto load = [&](Instance& fx) {
    testhost::MemoryStream stream(state);
    EXPECT_EQ(fx.effect().controller->setState(&stream), kResultOk);
  };
  const auto outcome = heldstate::RunWhileStateHeld<float>([&] { return held.plug().HoldState(); }, [&] { load(held); },
                                                           [&](int k) { return held.Block(k); });
  ASSERT_TRUE(outcome.hold.held);
  ASSERT_TRUE(outcome.hold.done_while_held) << "a process call waited for the instance lock";
  ASSERT_EQ(outcome.while_held.size(), static_cast<size_t>(heldstate::kBlocks));
  for (int k = 0; k < heldstate::kBlocks; ++k) {
    const std::vector<float> expected = reference.Block(k);
    ASSERT_EQ(outcome.while_held[static_cast<size_t>(k)], expected) << "block " << k;
  }
  load(reference);
  EXPECT_EQ(outcome.after, reference.Block(heldstate::kBlocks));
  EXPECT_NE(outcome.after, outcome.while_held.front()) << "the change must be audible to show";
}

// A host that sets up while it processes gets the block back at once,
// unshaped, instead of a wait or silence.
TEST(Vst3HeldSetUp, AProcessCallDuringASetUpCallPassesItsInputThrough) {
  Instance fx;
  const auto [outcome, output] =
      heldstate::BlockWhileHeld([&] { return fx.plug().HoldForSetup(); }, [&] { return fx.Block(3); });
  ASSERT_TRUE(outcome.held);
  EXPECT_TRUE(outcome.done_while_held);
  EXPECT_EQ(output, Instance::Input(3));
  EXPECT_NE(fx.Block(3), Instance::Input(3)) << "the effect shapes the block once the set-up is done";
}

// Automation a block carries while another thread holds the state waits in
// the schedule: the blocks meanwhile keep the old value, and the first block
// after the release applies it at its start, as a block that carried it then.
TEST(Vst3HeldState, AutomationDuringAHeldStateReachesTheFirstBlockAfterTheRelease) {
  Instance held, reference;
  testhost::OneChange change;
  change.Set(kDryWet, 0.25);
  const auto outcome = heldstate::RunWhileStateHeld<float>(
      [&] { return held.plug().HoldState(); }, [] {}, [&](int k) { return held.Block(k, k == 3 ? &change : nullptr); });
  ASSERT_TRUE(outcome.hold.held);
  ASSERT_TRUE(outcome.hold.done_while_held);
  for (int k = 0; k < heldstate::kBlocks; ++k)
    ASSERT_EQ(outcome.while_held[static_cast<size_t>(k)], reference.Block(k)) << "block " << k;
  EXPECT_EQ(outcome.after, reference.Block(heldstate::kBlocks, &change));
  EXPECT_NE(outcome.after, outcome.while_held.front()) << "the change must be audible to show";
}
