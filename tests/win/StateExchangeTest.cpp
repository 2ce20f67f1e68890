// What a host saved on Linux loads into the Windows module and saves back
// byte for byte, so projects move between the platforms.

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"
#include "tests/win/WineRun.h"

using namespace winerun;

namespace {

// Runs the Windows host's state round trip; empty on failure.
std::vector<uint8_t> WindowsRoundTrip(const char* host_exe, const char* module, const std::string& tag,
                                      const std::vector<uint8_t>& saved) {
  const std::string in_path = WorkFile(tag + "-state-in.bin");
  const std::string out_path = WorkFile(tag + "-state-out.bin");
  WriteFile(in_path, saved);
  std::remove(out_path.c_str());
  EXPECT_EQ(RunUnderWine(host_exe, {WinePath(module), "state", WinePath(in_path), WinePath(out_path)}), 0);
  return ReadFile<uint8_t>(out_path);
}

TEST(WindowsState, Vst3StateSavedOnLinuxComesBackFromWindowsUnchanged) {
  using namespace testhost;
  Module module;
  HostApplication host;
  Effect effect = CreateEffect(module, &host);
  ASSERT_TRUE(effect.processor && effect.controller);
  Prepare(effect, 44100.0, 64);
  ParameterChanges changes;
  const std::pair<ParamID, double> moved[] = {{0, 0.8}, {3, 0.1}, {5, 0.3}, {8, 0.9}, {11, 0.6}, {0x62706173, 1.0}};
  for (const auto& [id, value] : moved) changes.Add(id, 0, value);
  std::vector<double> in(64, 0.0), out;
  ASSERT_EQ(Process64(effect, in, out, &changes), kResultOk);
  const std::vector<uint8_t> saved = SaveState(effect);
  ASSERT_EQ(saved.size(), 100u);
  Effect defaults = CreateEffect(module, &host);
  ASSERT_NE(saved, SaveState(defaults));  // really not the defaults
  defaults.component->terminate();
  EXPECT_EQ(WindowsRoundTrip(RUVO_VST3_WIN_HOST, RUVO_VST3_WIN_MODULE, "vst3", saved), saved);
  effect.component->setActive(0);
  effect.component->terminate();
}

TEST(WindowsState, Vst2BankSavedOnLinuxComesBackFromWindowsUnchanged) {
  using namespace vst2test;
  LoadedModule module(ModulePath());
  TestHost host;
  vst2test::Effect fx(host, module.EntryPoint());
  ASSERT_TRUE(fx);
  fx.Start();
  fx.Set(5, 0.3f);
  fx.Dispatch(vst2::effSetProgram, 0, 1);
  fx.Set(0, 0.9f);
  char name[] = "Moved Across";
  fx.Dispatch(vst2::effSetProgramName, 0, 0, name);
  const std::vector<uint8_t> saved = fx.GetChunk(true);
  ASSERT_EQ(saved.size(), 235u);  // the second name is three characters shorter
  EXPECT_EQ(WindowsRoundTrip(RUVO_VST2_WIN_HOST, RUVO_VST2_WIN_MODULE, "vst2", saved), saved);
}

}  // namespace
