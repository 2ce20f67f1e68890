// A host may set the effect up on one thread and process on another.

#include <thread>

#include "tests/vst3/Fixture.h"

using namespace testhost;

namespace {

using ThreadTest = EffectTest;

// Two instances get identical setup on this thread, and only the second is processed on the other
// one. The outputs are compared for exact equality, so a result that depended on the calling
// thread would show even in the last bit.
TEST_F(ThreadTest, ProcessingFromAnotherThreadMatchesTheSetupThread) {
  ASSERT_EQ(Prepare(effect, 44100.0, 512), kResultOk);
  const std::vector<double> input = Drums(512);
  std::vector<double> here, there;
  Effect other = Another();
  ASSERT_EQ(Prepare(other, 44100.0, 512), kResultOk);
  ASSERT_EQ(Process64(effect, input, here), kResultOk);
  tresult result = kResultFalse;
  std::thread audio([&] { result = Process64(other, input, there); });
  // Joining first orders the lambda's writes to result and there before the reads below.
  audio.join();
  EXPECT_EQ(result, kResultOk);
  EXPECT_EQ(here, there);
  other.component->terminate();
}

TEST_F(ThreadTest, ParameterTextsWhileAnotherThreadProcesses) {
  ASSERT_EQ(Prepare(effect, 44100.0, 512), kResultOk);
  const std::vector<double> input = Drums(512);
  std::thread audio([&] {
    for (int block = 0; block < 20; ++block) {
      ParameterChanges changes;
      changes.Add(kThreshold, 0, block / 20.0);
      // Even blocks switch bypass on and odd ones off, so the state flips at each block while the
      // main thread reads it.
      changes.Add(kBypass, 0, block % 2 == 0 ? 1.0 : 0.0);
      std::vector<double> out;
      Process64(effect, input, out, &changes);
    }
  });
  for (int i = 0; i < 200; ++i) {
    String128 text{};
    EXPECT_EQ(effect.controller->getParamStringByValue(kThreshold, 0.5, text), kResultOk);
    effect.controller->getParamNormalized(kThreshold);
    effect.controller->getParamNormalized(kBypass);
    // Only the dry/wet value is written here; a threshold write would compete with the audio
    // thread's and upset the final check.
    effect.controller->setParamNormalized(kDryWet, (i % 10) / 10.0);
  }
  audio.join();
  EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(kThreshold), 19 / 20.0);
}

}  // namespace
