// run never outputs silence while a state restore holds the instance lock:
// 100 blocks complete with the output of the state before the restore, and
// the first block after the lock is let go has the whole restored state. The
// effect is linked in, so the test can hold its lock during the restore.

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "effect/RuvoTransientShaperDefinition.h"
#include "formats/lv2/LV2Ports.h"
#include "formats/lv2/LV2Uris.h"
#include "formats/lv2/RuvoPlugAdapter.h"
#include "tests/lv2/LilvHost.h"
#include "tests/support/HeldState.h"

namespace {

constexpr int kFrames = 64;

// The state property a restore reads: a chunk of the plug-in's own layout.
struct StoredState {
  std::vector<uint8_t> bytes;
  LV2_URID type;
};

const void* Retrieve(LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) {
  const auto* state = static_cast<const StoredState*>(handle);
  *size = state->bytes.size();
  *type = state->type;
  *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  return state->bytes.data();
}

// One instance of the linked effect with the host's URID map, activated.
class Instance {
 public:
  explicit Instance(lv2test::UridMap& urids) {
    const LV2_Feature map{LV2_URID__map, urids.MapFeature()};
    const LV2_Feature* features[] = {&map, nullptr};
    plug_.reset(MakePlug(PlugInstanceInfo{48000.0, features}));
    plug_->FinishCreation();
    const int n = plug_->NParams();
    plug_->ConnectPort(lv2ports::AudioIn(n, 0), in_.data());
    plug_->ConnectPort(lv2ports::AudioOut(n, 1, 0), out_.data());
    plug_->Activate();
  }
  IPlugLV2& plug() { return *plug_; }
  // Decaying bursts, a different piece in each of eight blocks.
  static std::vector<float> Input(int k) {
    std::vector<float> in(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      const double t = (k % 8) * kFrames + i;
      in[static_cast<size_t>(i)] =
          static_cast<float>(0.8 * std::exp(-(static_cast<int>(t) % 128) / 20.0) * std::sin(t));
    }
    return in;
  }
  std::vector<float> Block(int k) {
    const std::vector<float> in = Input(k);
    std::copy(in.begin(), in.end(), in_.begin());  // the port keeps pointing at in_
    plug_->Run(kFrames);
    return std::vector<float>(out_.begin(), out_.end());
  }

 private:
  std::unique_ptr<IPlugLV2> plug_;
  std::vector<float> in_ = std::vector<float>(kFrames), out_ = std::vector<float>(kFrames);
};

}  // namespace

TEST(Lv2HeldState, RunKeepsTheOldStateDuringARestoreAndTheFirstBlockAfterItHasTheWholeState) {
  lv2test::UridMap urids;
  Instance held(urids), reference(urids);
  // Every parameter's default, with Makeup and Dry/Wet moved, and no bypass.
  StoredState state{{}, urids.Map(LV2_ATOM__Chunk)};
  for (int i = 0; i < held.plug().NParams(); ++i) {
    const IPlugParameter* p = held.plug().GetParam(i);
    double v = p->Default();
    if (i == kMakeupGain || i == kDryWet) v = p->FromNormalized(0.25);
    state.bytes.resize(state.bytes.size() + sizeof v);
    std::memcpy(state.bytes.data() + state.bytes.size() - sizeof v, &v, sizeof v);
  }
  state.bytes.resize(state.bytes.size() + sizeof(int32_t), 0);

  const auto restore = [&](Instance& fx) { EXPECT_EQ(fx.plug().Restore(&Retrieve, &state), LV2_STATE_SUCCESS); };
  const auto outcome = heldstate::RunWhileStateHeld<float>(
      [&] { return held.plug().HoldState(); }, [&] { restore(held); }, [&](int k) { return held.Block(k); });
  ASSERT_TRUE(outcome.hold.held);
  ASSERT_TRUE(outcome.hold.done_while_held);
  ASSERT_EQ(outcome.while_held.size(), static_cast<size_t>(heldstate::kBlocks));
  for (int k = 0; k < heldstate::kBlocks; ++k) {
    const std::vector<float> expected = reference.Block(k);
    ASSERT_EQ(outcome.while_held[static_cast<size_t>(k)], expected) << "block " << k << " is not the processed one";
  }
  restore(reference);
  EXPECT_EQ(outcome.after, reference.Block(heldstate::kBlocks));
  EXPECT_NE(outcome.after, outcome.while_held.front()) << "the change must be audible to show";
}

// A host that activates on one thread while another runs gets the block back
// at once, unshaped, instead of a wait or silence.
TEST(Lv2HeldSetUp, RunDuringASetUpCallPassesItsInputThrough) {
  lv2test::UridMap urids;
  Instance fx(urids);
  const auto [outcome, output] =
      heldstate::BlockWhileHeld([&] { return fx.plug().HoldForSetup(); }, [&] { return fx.Block(3); });
  ASSERT_TRUE(outcome.held);
  EXPECT_TRUE(outcome.done_while_held);
  EXPECT_EQ(output, Instance::Input(3));
  bool shaped = false;
  for (int k = 0; k < 8; ++k) shaped = shaped || fx.Block(k) != Instance::Input(k);
  EXPECT_TRUE(shaped) << "the effect shapes the blocks once the set-up is done";
}
