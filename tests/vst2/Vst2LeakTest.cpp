// Opening, running and closing many instances in one process leaks nothing:
// under AddressSanitizer the leak checker runs at the end of the test (and
// again at exit); plain builds only show that nothing crashes.

#include <gtest/gtest.h>

#include "tests/vst2/Vst2TestFixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace vst2;
using namespace vst2test;

TEST_F(Vst2Fixture, TwoHundredInstancesOpenProcessAndCloseWithoutLeaking) {
  fx->Close();
  const std::vector<float> in = ClickSignal(512);
  const std::vector<double> in64(in.begin(), in.end());
  for (int i = 0; i < 200; ++i) {
    Effect e(host, module().EntryPoint());
    ASSERT_TRUE(e) << i;
    e.Start(44100.0f, 512);
    e.Set(i % 12, 0.3f);
    e.ProcessReplacing(in);
    e.ProcessDouble(in64);
    e.ProcessAccumulating(in, 0.0f);
    e.SetChunk(true, e.GetChunk(true));
    e.Dispatch(effMainsChanged, 0, 0);
    host.ClearCalls();
  }
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}
