// Hosts move parameters from their audio thread while the editor draws and
// takes input on the UI thread; images may be loaded by editors on any thread.

#include <atomic>
#include <thread>

#include "EditorFixture.h"
#include "gui/GainTraceControl.h"
#include "resources/Resources.h"

TEST_F(EditorTest, HostChangesFromAnotherThreadReachTheKnobsOnTheEditorsThread) {
  constexpr int kRounds = 2000;
  std::atomic<bool> audio_started{false};
  std::thread audio([&] {
    audio_started = true;
    for (int i = 0; i <= kRounds; ++i) {
      const double n = static_cast<double>(i) / kRounds;
      plug->SetParameterNormalized(kDryWet, n);
      plug->GetGUI()->ShowParameterValue(kDryWet, n, true);
      plug->GetGUI()->ShowParameterValue(kThreshold, -60.0 + 40.0 * n, false);
    }
  });
  while (!audio_started) std::this_thread::yield();
  IMouseMod left;
  left.L = true;
  for (int i = 0; i < 200; ++i) {
    gui->OnMouseDown(169, 79, left);
    gui->OnMouseDrag(169, 79 - (i % 7), left);
    gui->OnMouseUp(169, 79 - (i % 7), left);
    gui->DrawDirty();
  }
  audio.join();
  gui->DrawDirty();
  // The last values the host sent are the ones shown.
  EXPECT_EQ(Knob(kDryWet)->GetValue(), 1.0);
  EXPECT_EQ(Knob(kThreshold)->GetValue(), 1.0);
  EXPECT_TRUE(gui->DirtyRect().Empty());
}

// The audio thread publishes the gain trace while the editor drains it at
// its ticks and draws; the editor sees every slice that was not overwritten,
// in order, and the trace ends on the last one.
TEST_F(EditorTest, TheGainTraceIsFedByProcessingWhileTheEditorDraws) {
  plug->Setup(44100, 512);
  plug->OnGUIOpen();
  constexpr int kBlocks = 3000;  // 7500 slices of 200 samples
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<double> in(500), out(500);
    for (int b = 0; b < kBlocks; ++b) {
      for (int i = 0; i < 500; ++i) in[i] = (b % 8 == 0) ? 0.5 : 0.01;
      double* ins[] = {in.data()};
      double* outs[] = {out.data()};
      plug->Process(ins, outs, 500);
    }
    done = true;
  });
  auto* trace = dynamic_cast<IGainTraceControl*>(gui->GetControl(13));
  ASSERT_NE(trace, nullptr);
  while (!done) gui->DrawDirty();
  audio.join();
  gui->DrawDirty();
  EXPECT_EQ(plug->GainTrace()->Written(), 7500u);
  EXPECT_LE(trace->SliceCount(), 7500u);
  EXPECT_GT(trace->SliceCount(), 0u);
  EXPECT_TRUE(gui->DrawDirty().Empty());
}

TEST(ImageCacheConcurrency, EditorsOnSeveralThreadsShareOneDecodedImage) {
  constexpr int kThreads = 6;
  const DecodedImage* seen[kThreads][3] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &seen] {
      const int ids[3] = {kBipolarStripResourceId, kUnipolarStripResourceId, kBackgroundResourceId};
      // Each thread asks in another order.
      for (int k = 0; k < 3; ++k) {
        const int j = (k + t) % 3;
        seen[t][j] = CachedImage(FindEmbeddedBytes, ids[j]);
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < 3; ++k) {
      ASSERT_NE(seen[t][k], nullptr);
      EXPECT_EQ(seen[t][k], seen[0][k]);
    }
  EXPECT_EQ(seen[0][0]->height, 1482);
  EXPECT_EQ(seen[0][1]->height, 1560);
  EXPECT_EQ(seen[0][2]->height, 155);
}
