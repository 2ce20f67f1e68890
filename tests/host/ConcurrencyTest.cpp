// state_lock: processing on one thread never sees a state half loaded or a
// parameter change in progress, while other threads load states and edit;
// the graph's owner flag excludes and wakes as a mutex does.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "TestPlug.h"
#include "formats/vst3/Vst3State.h"
#include "gui/GainTraceRing.h"
#include "kit/GraphOwner.h"

namespace {

using host_test::AppendDouble;
using host_test::AppendInt32;

// Parameters 0 … 10 are always set together (a state of one "generation");
// parameter 11 is moved alone from the editor.
class CheckingPlug : public host_test::TestPlug {
 public:
  static double Fraction(const IPlugParameter* p) { return (p->Value() - p->Min()) / (p->Max() - p->Min()); }

  void ParameterChanged(int) override {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    ++in_change;
    volatile double spin = 0;
    for (int i = 0; i < 50; ++i) spin = spin + i;  // widen the window a little
    --in_change;
  }

  void ProcessBlock(double** inputs, double** outputs, int frames) override {
    if (in_change.load() != 0) ++overlaps;
    const double first = Fraction(GetParam(kPower));
    for (int i = 1; i <= 10; ++i) {
      if (std::fabs(Fraction(GetParam(i)) - first) > 1e-9) {
        ++torn;
        break;
      }
    }
    ++blocks;
    for (int i = 0; i < frames; ++i) outputs[0][i] = inputs[0][i];
  }

  std::atomic<int> in_change{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> torn{0};
  std::atomic<int> blocks{0};
};

std::vector<uint8_t> Generation(const CheckingPlug& plug, int g) {
  std::vector<uint8_t> bytes;
  const double fraction = (g % 997) / 997.0;
  for (int i = 0; i < kNumParams; ++i) {
    const IPlugParameter* p = plug.GetParam(i);
    AppendDouble(bytes, p->Min() + fraction * (p->Max() - p->Min()));
  }
  AppendInt32(bytes, 0);
  return bytes;
}

TEST(StateLock, ProcessingNeverSeesHalfLoadedStatesOrRunningChanges) {
  CheckingPlug plug;
  plug.Setup(44100, 64);
  // Make both presets consistent generations too.
  LoadVST3State(plug, Generation(plug, 5).data(), 100);
  plug.ModifyCurrentPreset();
  plug.RecallPreset(1);
  LoadVST3State(plug, Generation(plug, 9).data(), 100);
  plug.ModifyCurrentPreset();

  constexpr int kBlocks = 3000;
  constexpr int kLoads = 1500;
  std::thread audio([&] {
    std::vector<double> in(64, 0.25), out(64);
    double* ins[] = {in.data()};
    double* outs[] = {out.data()};
    for (int b = 0; b < kBlocks; ++b) plug.Process(ins, outs, 64);
  });
  std::thread host([&] {
    for (int g = 0; g < kLoads; ++g) {
      const std::vector<uint8_t> state = Generation(plug, g);
      LoadVST3State(plug, state.data(), static_cast<int>(state.size()));
      if (g % 10 == 0) plug.RecallPreset(g % 20 == 0 ? 0 : 1);
    }
  });
  std::thread editor([&] {
    for (int k = 0; k < kLoads; ++k) plug.SetParameterFromEditor(kDryWet, (k % 100) / 100.0);
  });
  audio.join();
  host.join();
  editor.join();
  EXPECT_EQ(plug.blocks.load(), kBlocks);
  EXPECT_EQ(plug.torn.load(), 0);
  EXPECT_EQ(plug.overlaps.load(), 0);
}

// The graph's owner flag: two threads that wait for it (re-entering it
// once each time) and one that only tries it, as an audio thread does,
// share a plain counter. Any overlap is a data race under TSan or a lost
// increment; a waiter that missed its wake-up hangs the test.
TEST(GraphOwnerLock, WaitingAndTryingThreadsExcludeEachOtherAndEveryWaiterGetsIt) {
  GraphOwner owner(0);
  int counter = 0;
  constexpr int kRounds = 20000;
  const auto waiting = [&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::lock_guard hold(owner);
      const std::lock_guard again(owner);
      ++counter;
    }
  };
  int tried = 0;  // the trying thread's own
  std::thread first(waiting), second(waiting);
  std::thread audio([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (!owner.try_lock()) continue;
      ++counter;
      ++tried;
      owner.unlock();
    }
  });
  first.join();
  second.join();
  audio.join();
  EXPECT_EQ(counter, 2 * kRounds + tried);
  EXPECT_TRUE(owner.try_lock()) << "free after the last holder let go";
  owner.unlock();
}

// The gain trace's ring with the writer far ahead of a reader that keeps
// being overtaken: every slice read is whole (its three fields from one
// push), slices come in order, and read plus lost is all that was written.
TEST(GainTraceRingConcurrency, AReaderOvertakenByTheWriterReadsOnlyWholeSlicesInOrder) {
  GainTraceRing<16> ring;
  constexpr int kSlices = 200000;
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int k = 1; k <= kSlices; ++k)
      ring.Push(GainSlice{static_cast<float>(k), static_cast<float>(-k), static_cast<float>(k) * 2.0f});
    done.store(true);
  });
  uint64_t read = 0, lost = 0, torn = 0, out_of_order = 0;
  float last = 0.0f;
  auto sink = [&](const GainSlice& s) {
    ++read;
    if (s.max_gain != -s.min_gain || s.input_peak != 2.0f * s.min_gain) ++torn;
    if (!(s.min_gain > last)) ++out_of_order;
    last = s.min_gain;
  };
  while (!done.load()) lost += ring.Drain(sink);
  lost += ring.Drain(sink);
  audio.join();
  EXPECT_EQ(torn, 0u);
  EXPECT_EQ(out_of_order, 0u);
  EXPECT_EQ(read + lost, static_cast<uint64_t>(kSlices));
  EXPECT_EQ(last, static_cast<float>(kSlices)) << "the newest slice is always read";
}

}  // namespace
