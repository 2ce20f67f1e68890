// Hosts load and unload modules over and over (scanners, sessions): two
// hundred full cycles in one process leave no thread behind, and the leak
// checker this runs under finds nothing.

#include <dirent.h>

#include <gtest/gtest.h>

#include "tests/vst3/TestHost.h"

using namespace testhost;

namespace {

int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

TEST(LeakTest, TwoHundredLoadProcessUnloadCyclesLeaveNothingBehind) {
  const int threads_before = ThreadCount();
  const std::vector<double> input = Drums(256);
  for (int cycle = 0; cycle < 200; ++cycle) {
    HostApplication host;
    {
      Module module;
      ASSERT_EQ(module.error(), "") << cycle;
      Effect effect = CreateEffect(module, &host);
      ASSERT_TRUE(effect.processor) << cycle;
      ASSERT_EQ(Prepare(effect, 44100.0, 256), kResultOk) << cycle;
      ParameterChanges changes;
      changes.Add(6, 0, 0.8);  // Slope: starts a table rebuild
      std::vector<double> out;
      ASSERT_EQ(Process64(effect, input, out, &changes), kResultOk) << cycle;
      IPlugView* view = effect.controller->createView("editor");
      ASSERT_NE(view, nullptr);
      view->release();
      effect.component->setActive(0);
      effect.component->terminate();
    }
    ASSERT_EQ(host.refs, 1u) << cycle;
    ASSERT_EQ(ThreadCount(), threads_before) << cycle;
  }
}

}  // namespace
