// A host saves and loads the controller's state on its main thread while its
// audio thread keeps processing. Host streams may be slow (files, network
// shares): every block must complete while a stream call is stuck.

#include <cstring>

#include "tests/support/HeldCall.h"
#include "tests/vst3/Fixture.h"

using namespace testhost;

namespace {

// A memory stream whose first read or write stops at a gate the test holds.
class HeldStream : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  tresult read(void* buffer, int32 n, int32* done) override {
    Hold();
    return MemoryStream::read(buffer, n, done);
  }
  tresult write(void* buffer, int32 n, int32* done) override {
    Hold();
    return MemoryStream::write(buffer, n, done);
  }
  heldcall::Gate gate;

 private:
  void Hold() {
    if (!held_) gate.Pass();
    held_ = true;
  }
  bool held_ = false;
};

// The live state with Threshold (offset 40) at -20 dB.
std::vector<uint8_t> StateWithThreshold(Effect& effect) {
  std::vector<uint8_t> bytes = SaveState(effect);
  const double threshold = -20.0;
  if (bytes.size() >= 48) std::memcpy(bytes.data() + 40, &threshold, sizeof threshold);
  return bytes;
}

struct StateCall {
  const char* name;
  bool load;  // setState, else getState
};
void PrintTo(const StateCall& call, std::ostream* os) { *os << call.name; }

class StateWhileProcessing : public EffectTest, public ::testing::WithParamInterface<StateCall> {};

TEST_P(StateWhileProcessing, EveryBlockCompletesWhileTheHostStreamIsStuck) {
  ASSERT_EQ(Prepare(effect, 48000.0, 64, kSample64, kRealtime), kResultOk);
  const std::vector<uint8_t> before = SaveState(effect);
  const std::vector<uint8_t> target = StateWithThreshold(effect);
  ASSERT_EQ(before.size(), 100u);
  HeldStream stream(GetParam().load ? target : std::vector<uint8_t>{});

  tresult result = kResultFalse;
  int blocks = 0;
  const heldcall::Outcome outcome = heldcall::RunWhileHeld(
      [&] { result = GetParam().load ? effect.controller->setState(&stream) : effect.controller->getState(&stream); },
      [&] { return stream.gate.WaitArrived(std::chrono::seconds(10)); }, [&] { stream.gate.Open(); },
      [&] {
        const std::vector<double> input = Drums(64, 48000.0);
        for (int block = 0; block < 100; ++block) {
          ParameterChanges changes;
          changes.Add(kDryWet, 0, (block % 10) / 10.0);
          std::vector<double> out;
          if (Process64(effect, input, out, &changes, kRealtime) == kResultOk) ++blocks;
        }
      });

  ASSERT_TRUE(outcome.held);
  EXPECT_TRUE(outcome.done_while_held) << "the audio thread waited for the host's stream";
  EXPECT_EQ(blocks, 100);
  // The call itself still does all it did.
  EXPECT_EQ(result, kResultOk);
  if (GetParam().load) {
    EXPECT_EQ(SaveState(effect), target);
  } else {
    EXPECT_EQ(stream.bytes(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(HostStreams, StateWhileProcessing,
                         ::testing::Values(StateCall{"SetStateHeldInsideARead", true},
                                           StateCall{"GetStateHeldInsideAWrite", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
