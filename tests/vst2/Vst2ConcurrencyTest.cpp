// A host's audio thread processes while its main thread changes parameters,
// programs and chunks: every call holds the instance lock, so nothing tears.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tests/vst2/Vst2TestFixture.h"

using namespace vst2;
using namespace vst2test;

// Runs 300 blocks on a second thread, alternating float and double processing, while the test
// thread makes 100 rounds of host calls on the same instance. The result is one flag, `finite`,
// which the audio thread alone touches until the join and which turns false for good at the first
// infinite or NaN sample.
TEST_F(Vst2Fixture, ProcessingAndHostChangesFromTwoThreads) {
  host.answers.process_level = kVstProcessLevelRealtime;
  fx->Start(48000.0f, 256);
  const std::vector<float> in = ClickSignal(256);
  const std::vector<uint8_t> bank = fx->GetChunk(true);
  bool finite = true;

  std::thread audio([&] {
    AEffect* e = fx->record();
    std::vector<float> input = in, output(256);
    std::vector<double> input64(in.begin(), in.end()), output64(256);
    float* ins[] = {input.data()};
    float* outs[] = {output.data()};
    double* ins64[] = {input64.data()};
    double* outs64[] = {output64.data()};
    for (int block = 0; block < 300; ++block) {
      if (block % 2) {
        e->processReplacing(e, ins, outs, 256);
        for (float x : output) finite = finite && std::isfinite(x);
      } else {
        e->processDoubleReplacing(e, ins64, outs64, 256);
        for (double x : output64) finite = finite && std::isfinite(x);
      }
    }
  });

  for (int round = 0; round < 100; ++round) {
    fx->Set(round % 12, static_cast<float>(round % 10) / 10.0f);
    fx->StringToParam(5, round % 2 ? "-25" : "-50");
    fx->Dispatch(effSetProgram, 0, round % 2);
    if (round % 10 == 0) fx->SetChunk(true, bank);
    fx->GetChunk(false);
    fx->ParamDisplay(round % 12);
  }
  // The join orders the audio thread's last write to `finite` before the read below, so a plain
  // bool needs no lock.
  audio.join();
  EXPECT_TRUE(finite);
}
