// The block path every format runs, on a two-channel test plug-in: what the
// host's outputs hold after a block that ran, found an input missing, found
// a lock taken or threw, for both sample types.

#include <gtest/gtest.h>

#include <future>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TestPlug.h"
#include "kit/HostBlock.h"

namespace {

using host_test::TestPlug;

constexpr int kFrames = 64;

template <class Sample>
struct Stereo {
  std::vector<Sample> in[2] = {std::vector<Sample>(kFrames, Sample(0.5)), std::vector<Sample>(kFrames, Sample(-0.25))};
  std::vector<Sample> out[2] = {std::vector<Sample>(kFrames, Sample(9)), std::vector<Sample>(kFrames, Sample(9))};
  Sample* ins[2] = {in[0].data(), in[1].data()};
  Sample* outs[2] = {out[0].data(), out[1].data()};
};

template <class Sample>
class HostBlockTest : public ::testing::Test {
 protected:
  HostBlockTest() { plug.Setup(44100.0, kFrames); }

  BlockOutcome Run(Stereo<Sample>& io, BlockWait wait = BlockWait::kWait, BlockRun run = BlockRun::kProcess,
                   bool fail = false) {
    const SingleBusBlock<Sample> call(plug, io.ins, io.outs, kFrames, run, true);
    return RunHostBlock(
        plug, call.block, wait,
        [&](IPlugBase::AudioBlock&) {
          if (fail) throw std::runtime_error("refused");
        },
        [] { return false; });
  }

  // A block of the given buses, waiting for the locks.
  BlockOutcome RunBuses(std::span<const HostBus<Sample>> inputs, std::span<const HostBus<Sample>> outputs) {
    HostBlock<Sample> block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.frames = kFrames;
    return RunHostBlock(
        plug, block, BlockWait::kWait, [](IPlugBase::AudioBlock&) {}, [] { return false; });
  }

  TestPlug plug{"2-2"};
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(HostBlockTest, SampleTypes);

TYPED_TEST(HostBlockTest, EveryChannelRunsThroughTheEffect) {
  Stereo<TypeParam> io;
  EXPECT_EQ(this->Run(io), BlockOutcome::kProcessed);
  EXPECT_EQ(io.out[0], std::vector<TypeParam>(kFrames, TypeParam(0.5 * this->plug.gain)));
  EXPECT_EQ(io.out[1], std::vector<TypeParam>(kFrames, TypeParam(-0.25 * this->plug.gain)));
}

TYPED_TEST(HostBlockTest, AMissingInputReadsSilenceNotTheLastBlock) {
  Stereo<TypeParam> io;
  this->Run(io);
  io.ins[1] = nullptr;
  EXPECT_EQ(this->Run(io), BlockOutcome::kProcessed);
  EXPECT_EQ(io.out[0], std::vector<TypeParam>(kFrames, TypeParam(0.5 * this->plug.gain)));
  EXPECT_EQ(io.out[1], std::vector<TypeParam>(kFrames, TypeParam(0)));
}

TYPED_TEST(HostBlockTest, BypassPassesTheInputThrough) {
  Stereo<TypeParam> io;
  this->plug.SetBypassed(true);
  this->Run(io);
  EXPECT_EQ(io.out[0], io.in[0]);
  EXPECT_EQ(io.out[1], io.in[1]);
  EXPECT_TRUE(this->plug.frames_seen.empty());
}

// Failed blocks are silence, except in the accumulating call, whose outputs
// hold the host's own mix.
TYPED_TEST(HostBlockTest, AFailedBlockIsSilenceUnlessItAccumulates) {
  const struct {
    BlockRun run;
    TypeParam left_after;
  } cases[] = {{BlockRun::kProcess, 0}, {BlockRun::kAccumulate, 9}};
  for (const auto& c : cases) {
    Stereo<TypeParam> io;
    EXPECT_EQ(this->Run(io, BlockWait::kWait, c.run, true), BlockOutcome::kFailed);
    EXPECT_EQ(io.out[0], std::vector<TypeParam>(kFrames, c.left_after));
    EXPECT_EQ(io.out[1], std::vector<TypeParam>(kFrames, c.left_after));
  }
  EXPECT_TRUE(this->plug.frames_seen.empty());
}

TYPED_TEST(HostBlockTest, AnEffectThatThrowsLeavesSilenceAndNoHostBuffer) {
  Stereo<TypeParam> io;
  this->plug.fail_block = true;
  EXPECT_EQ(this->Run(io), BlockOutcome::kFailed);
  EXPECT_EQ(io.out[0], std::vector<TypeParam>(kFrames, TypeParam(0)));
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(this->plug.GetInputChannel(c)->host32, nullptr) << c;
    EXPECT_EQ(this->plug.GetInputChannel(c)->host64, nullptr) << c;
    EXPECT_EQ(this->plug.GetOutputChannel(c)->host32, nullptr) << c;
    EXPECT_EQ(this->plug.GetOutputChannel(c)->host64, nullptr) << c;
    EXPECT_EQ(this->plug.InputSlot(c), this->plug.GetInputChannel(c)->scratch.data()) << c;
  }
}

// Runs body on another thread while it holds what hold() answers.
template <class Hold, class Body>
void WhileHeld(Hold hold, Body body) {
  std::promise<void> held, done;
  std::thread holder([&] {
    const auto lock = hold();
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();
  body();
  done.set_value();
  holder.join();
}

// A set-up call holds the graph (a host setting up while it processes): the
// block that must not wait passes its input through.
TYPED_TEST(HostBlockTest, ABlockThatFindsTheGraphTakenPassesItsInputThrough) {
  Stereo<TypeParam> io;
  WhileHeld([&] { return this->plug.HoldForSetup(); },
            [&] { EXPECT_EQ(this->Run(io, BlockWait::kNever), BlockOutcome::kBusy); });
  EXPECT_EQ(io.out[0], io.in[0]);
  EXPECT_EQ(io.out[1], io.in[1]);
  EXPECT_TRUE(this->plug.frames_seen.empty());
}

// Another thread is in a state change: the block runs with the parameters it
// has, and the change reaches the effect with the first block after it.
TYPED_TEST(HostBlockTest, ABlockThatFindsTheStateTakenRunsAndTheChangeWaitsForTheNextBlock) {
  {
    const auto hold = this->plug.HoldForSetup();
    this->plug.SetProcessingActive(true);
  }
  this->plug.changed.clear();
  Stereo<TypeParam> io;
  WhileHeld(
      [&] {
        auto lock = this->plug.HoldState();
        this->plug.ParameterValueChanged(kDryWet);
        return lock;
      },
      [&] { EXPECT_EQ(this->Run(io, BlockWait::kNever), BlockOutcome::kProcessed); });
  EXPECT_EQ(io.out[0], std::vector<TypeParam>(kFrames, TypeParam(0.5 * this->plug.gain)));
  EXPECT_TRUE(this->plug.changed.empty());
  EXPECT_EQ(this->Run(io, BlockWait::kNever), BlockOutcome::kProcessed);
  EXPECT_EQ(this->plug.changed, std::vector<int>{kDryWet});
}

// A real-time block takes state_lock only for what it changes: during one
// with nothing to change, other threads are free to take it.
TYPED_TEST(HostBlockTest, ARealTimeBlockHoldsTheStateOnlyWhileItHasChangesToApply) {
  {
    const auto hold = this->plug.HoldForSetup();
    this->plug.SetProcessingActive(true);
  }
  const struct {
    const char* what;
    bool marked_change;
    bool state_free;
  } cases[] = {{"nothing to change", false, true}, {"a marked change", true, false}, {"nothing again", false, true}};
  this->plug.probe_state = true;
  for (const auto& c : cases) {
    this->plug.changed.clear();
    if (c.marked_change) this->plug.ParameterValueChanged(kDryWet);
    Stereo<TypeParam> io;
    EXPECT_EQ(this->Run(io, BlockWait::kNever), BlockOutcome::kProcessed) << c.what;
    EXPECT_EQ(this->plug.state_free_in_block, c.state_free) << c.what;
    EXPECT_EQ(this->plug.changed.size(), c.marked_change ? 1u : 0u) << c.what;
  }
}

// Two buses of one channel each, the second switched off by the host: its
// channel is disconnected and its buffer left alone.
TYPED_TEST(HostBlockTest, AnInactiveBusIsNeitherConnectedNorWritten) {
  Stereo<TypeParam> io;
  const HostBus<TypeParam> inputs[] = {{io.ins, 2, 0, true}};
  const HostBus<TypeParam> outputs[] = {{io.outs, 1, 0, true}, {io.outs + 1, 1, 1, false}};
  EXPECT_EQ(this->RunBuses(inputs, outputs), BlockOutcome::kProcessed);
  EXPECT_TRUE(this->plug.IsOutChannelConnected(0));
  EXPECT_FALSE(this->plug.IsOutChannelConnected(1));
  EXPECT_EQ(io.out[0], std::vector<TypeParam>(kFrames, TypeParam(0.5 * this->plug.gain)));
  EXPECT_EQ(io.out[1], std::vector<TypeParam>(kFrames, TypeParam(9)));
}

// The host switches the second output bus off for a block and on again:
// each block connects exactly its active buses, whichever path it takes.
TYPED_TEST(HostBlockTest, ABusSwitchedOffAndOnAgainIsWrittenOnlyWhileActive) {
  const bool second_active[] = {true, false, true};
  for (const bool active : second_active) {
    Stereo<TypeParam> io;
    const HostBus<TypeParam> inputs[] = {{io.ins, 2, 0, true}};
    const HostBus<TypeParam> outputs[] = {{io.outs, 1, 0, true}, {io.outs + 1, 1, 1, active}};
    EXPECT_EQ(this->RunBuses(inputs, outputs), BlockOutcome::kProcessed);
    EXPECT_EQ(this->plug.IsOutChannelConnected(1), active);
    EXPECT_EQ(io.out[0], std::vector<TypeParam>(kFrames, TypeParam(0.5 * this->plug.gain))) << active;
    EXPECT_EQ(io.out[1], std::vector<TypeParam>(kFrames, TypeParam(active ? -0.25 * this->plug.gain : 9))) << active;
    // The same buffers as one bus of two, as most hosts hand them.
    EXPECT_EQ(this->Run(io), BlockOutcome::kProcessed);
    EXPECT_TRUE(this->plug.IsOutChannelConnected(1));
    EXPECT_EQ(io.out[1], std::vector<TypeParam>(kFrames, TypeParam(-0.25 * this->plug.gain))) << active;
  }
}

}  // namespace
