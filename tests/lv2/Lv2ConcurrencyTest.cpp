// Hosts may save state while the audio thread runs: the saves must neither
// race with processing nor cost a block (run never waits for a lock).

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/effect/ShaperFixture.h"
#include "tests/lv2/LilvHost.h"

using namespace lv2test;

TEST(Lv2Concurrency, SavingWhileRunningChangesNoOutputSample) {
  LilvHost host;
  const std::vector<double> x = DrumLikeSignal(8820);
  const std::vector<float> input(x.begin(), x.end());
  constexpr int kRounds = 20;

  // Threshold moves every round (no table rebuild, so the output is fixed).
  auto render = [&](Instance& fx, std::atomic<bool>* running) {
    std::vector<float> all;
    for (int r = 0; r < kRounds; ++r) {
      fx.Control("threshold") = -50.0f + static_cast<float>(r % 5);
      const std::vector<float> out = fx.Process(input, {64});
      all.insert(all.end(), out.begin(), out.end());
    }
    if (running) running->store(false);
    return all;
  };

  Instance quiet(host, 44100);
  quiet.Activate();
  const std::vector<float> expected = render(quiet, nullptr);

  Instance fx(host, 44100);
  fx.Activate();
  std::atomic<bool> running{true};
  std::vector<float> got;
  std::thread audio([&] { got = render(fx, &running); });
  int saves = 0;
  while (running.load()) {
    EXPECT_EQ(fx.StateBytes().size(), 100u);
    ++saves;
  }
  audio.join();
  EXPECT_GT(saves, 0);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
}
