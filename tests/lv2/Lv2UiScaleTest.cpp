// The UI module at the host's ui:scaleFactor, and its gain trace read
// straight from the plug-in instance when the host offers instance access.

#include <atomic>
#include <thread>

#include "tests/lv2/Lv2UiFixture.h"

using namespace lv2test;

namespace {

// A second of clicks that decay, so the shaper's gain moves with each.
std::vector<float> Clicks(int frames) {
  std::vector<float> out(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) out[static_cast<size_t>(i)] = 0.8f * std::exp(-(i % 4410) / 300.0f);
  return out;
}

// Pixels that differ inside and outside the trace.
std::pair<int, int> TraceChanges(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int inside = 0, outside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (a[y * kWidth + x] != b[y * kWidth + x]) ++(kGainTraceRect.Contains(x, y) ? inside : outside);
  return {inside, outside};
}

}  // namespace

TEST_F(Lv2Ui, AtTheHostsScaleFactorItIsSizedAndDrawnAtItAndFollowsAChange) {
  GrowHostWindow();
  ASSERT_NE(Open(Offer{true, 2.0f}), nullptr);
  SendAllPorts();
  Idle();
  EXPECT_EQ(size, std::make_pair(2522, 310));
  EXPECT_EQ(EditorWindowSize(), std::make_pair(2522, 310));
  EXPECT_EQ(Mismatches(Shown(2.0), OffscreenAt({}, 2.0)), 0);

  ASSERT_EQ(SetScaleFactor(1.5f), static_cast<uint32_t>(LV2_OPTIONS_SUCCESS));
  Idle();
  EXPECT_EQ(size, std::make_pair(1892, 233));
  EXPECT_EQ(EditorWindowSize(), std::make_pair(1892, 233));
  EXPECT_EQ(Mismatches(Shown(1.5), OffscreenAt({}, 1.5)), 0);
  EXPECT_EQ(SetScaleFactor(-2.0f), static_cast<uint32_t>(LV2_OPTIONS_ERR_BAD_VALUE));
  EXPECT_EQ(size, std::make_pair(1892, 233));
}

TEST_F(Lv2Ui, WithInstanceAccessTheTraceMovesWhileAudioRunsAndFreezesWhenItStops) {
  const std::vector<float> clicks = Clicks(8820);  // 0.2 s
  // No UI yet: the instance publishes nothing, so the trace starts empty.
  plugin.Process(clicks, {512});
  ASSERT_NE(Open(Offer{true, 0, true}), nullptr);
  SendAllPorts();
  Idle();
  EXPECT_EQ(Mismatches(Shown(), OffscreenAt({})), 0);

  std::vector<uint32_t> before = Shown();
  for (int round = 0; round < 3; ++round) {
    plugin.Process(clicks, {512});
    Idle();
    const std::vector<uint32_t> now = Shown();
    const auto [inside, outside] = TraceChanges(before, now);
    EXPECT_GT(inside, 0) << "round " << round;
    EXPECT_EQ(outside, 0) << "round " << round;
    before = now;
  }
  // Audio stopped: nothing moves however often the host idles.
  for (int i = 0; i < 3; ++i) Idle();
  EXPECT_EQ(Mismatches(Shown(), before), 0);

  // A second UI on the same instance leaves the ring to the first.
  LV2UI_Handle first = ui;
  ui = nullptr;
  ASSERT_NE(Open(Offer{true, 0, true}), nullptr);
  Close();
  ui = first;
  plugin.Process(clicks, {512});
  Idle();
  EXPECT_GT(TraceChanges(before, Shown()).first, 0);
}

// The host's audio thread runs the instance while its UI thread idles the
// UI: the ring between them takes no lock (ThreadSanitizer checks it).
TEST_F(Lv2Ui, TheAudioThreadFeedsTheTraceWhileTheUiThreadDrainsIt) {
  ASSERT_NE(Open(Offer{true, 0, true}), nullptr);
  SendAllPorts();
  Idle();
  const std::vector<uint32_t> empty = Shown();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    const std::vector<float> clicks = Clicks(512);
    for (int block = 0; block < 200; ++block) plugin.Process(clicks, {512});
    done = true;
  });
  while (!done) Idle();
  audio.join();
  Idle();
  EXPECT_GT(TraceChanges(empty, Shown()).first, 0);
}

TEST_F(Lv2Ui, WithoutInstanceAccessTheTraceStaysEmpty) {
  ASSERT_NE(Open(), nullptr);
  SendAllPorts();
  Idle();
  plugin.Process(Clicks(8820), {512});
  Idle();
  EXPECT_EQ(Mismatches(Shown(), OffscreenAt({})), 0);
}
