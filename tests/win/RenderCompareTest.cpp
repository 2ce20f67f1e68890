// The Windows modules, run under Wine by our Windows hosts, render the drum
// test signal like the Linux modules in the 64-bit path: the same arithmetic
// on both platforms, up to the C libraries' last-bit rounding.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/vst2/VstTestHost.h"
#include "tests/vst3/TestHost.h"
#include "tests/win/WineRun.h"

using namespace winerun;

namespace {

constexpr double kRate = 44100.0;

// Parameter settings by index, values exact in binary (and in 32 bits, for
// the VST2 interface's floats).
struct Setting {
  const char* what;
  int block;
  std::vector<std::pair<int, double>> values;
};

const Setting kSettings[] = {
    {"defaults", 512, {}},
    {"every parameter moved, odd block size",
     333,
     {{0, 0.75},
      {1, 0.25},
      {2, 0.5},
      {3, 0.75},
      {4, 0.25},
      {5, 0.25},
      {6, 0.5},
      {7, 0.25},
      {8, 0.75},
      {9, 0.5},
      {10, 0.5},
      {11, 0.75}}},
};

std::string SettingsText(const Setting& s) {
  std::string text;
  for (const auto& [index, value] : s.values) {
    char item[64];
    std::snprintf(item, sizeof item, "%s%d=%.17g", text.empty() ? "" : ",", index, value);
    text += item;
  }
  return text;
}

// Runs the Windows host's render under Wine; empty on failure.
std::vector<double> WindowsRender(const char* host_exe, const char* module, const std::string& tag,
                                  const std::vector<double>& in, const Setting& s) {
  const std::string in_path = WorkFile(tag + "-in.f64");
  const std::string out_path = WorkFile(tag + "-out.f64");
  WriteFile(in_path, in);
  std::remove(out_path.c_str());
  EXPECT_EQ(RunUnderWine(host_exe, {WinePath(module), "render", WinePath(in_path), WinePath(out_path),
                                    std::to_string(s.block), SettingsText(s)}),
            0);
  return ReadFile<double>(out_path);
}

// The Windows C library rounds exp, log10 and pow differently from glibc in
// the last bits (log10 in about one call of seven), so the gain table, and
// with it the output, may differ there. The audio path itself is the same
// arithmetic: any real divergence (a parameter, a block boundary, denormal
// handling) is many orders of magnitude above this bound.
constexpr double kLibmBound = 1e-13;

void ExpectSameUpToLibmRounding(const std::vector<double>& windows, const std::vector<double>& linux_render) {
  ASSERT_EQ(windows.size(), linux_render.size());
  size_t differing = 0;
  double worst = 0.0;
  bool finite = true;
  for (size_t i = 0; i < windows.size(); ++i) {
    finite = finite && std::isfinite(windows[i]);
    if (std::memcmp(&windows[i], &linux_render[i], 8) != 0) {
      ++differing;
      worst = std::max(worst, std::fabs(windows[i] - linux_render[i]));
    }
  }
  EXPECT_TRUE(finite);
  EXPECT_LE(worst, kLibmBound) << differing << " of " << windows.size() << " samples differ";
  std::printf("%zu of %zu samples differ in their bits, largest difference %.3g\n", differing, windows.size(), worst);
}

std::vector<double> LinuxVst3Render(const std::vector<double>& in, const Setting& s) {
  using namespace testhost;
  Module module;
  HostApplication host;
  Effect effect = CreateEffect(module, &host);
  if (!effect.processor) return {};
  Prepare(effect, kRate, s.block);
  ParameterChanges changes;
  for (const auto& [index, value] : s.values) changes.Add(static_cast<ParamID>(index), 0, value);
  std::vector<double> result, out;
  for (size_t start = 0; start < in.size(); start += static_cast<size_t>(s.block)) {
    const size_t end = std::min(in.size(), start + static_cast<size_t>(s.block));
    const std::vector<double> piece(in.begin() + static_cast<long>(start), in.begin() + static_cast<long>(end));
    Process64(effect, piece, out, start == 0 ? &changes : nullptr);
    result.insert(result.end(), out.begin(), out.end());
  }
  effect.component->setActive(0);
  effect.component->terminate();
  return result;
}

std::vector<double> LinuxVst2Render(const std::vector<double>& in, const Setting& s) {
  using namespace vst2test;
  LoadedModule module(ModulePath());
  TestHost host;
  vst2test::Effect fx(host, module.EntryPoint());
  if (!fx) return {};
  for (const auto& [index, value] : s.values) fx.Set(index, static_cast<float>(value));
  fx.Start(static_cast<float>(kRate), s.block);
  std::vector<double> result;
  for (size_t start = 0; start < in.size(); start += static_cast<size_t>(s.block)) {
    const size_t end = std::min(in.size(), start + static_cast<size_t>(s.block));
    const std::vector<double> out = fx.ProcessDouble(
        std::vector<double>(in.begin() + static_cast<long>(start), in.begin() + static_cast<long>(end)));
    result.insert(result.end(), out.begin(), out.end());
  }
  return result;
}

// Every setting through the Linux module here and the Windows module under Wine.
void CompareRenders(std::vector<double> (*linux_render)(const std::vector<double>&, const Setting&),
                    const char* host_exe, const char* module, const std::string& tag) {
  const std::vector<double> drums = testhost::Drums(2 * static_cast<int>(kRate), kRate);
  int n = 0;
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.what);
    const std::vector<double> expected = linux_render(drums, s);
    ASSERT_EQ(expected.size(), drums.size());
    ExpectSameUpToLibmRounding(WindowsRender(host_exe, module, tag + "-" + std::to_string(n++), drums, s), expected);
  }
}

TEST(WindowsRender, Vst3ModuleUnderWineRendersLikeTheLinuxModule) {
  CompareRenders(LinuxVst3Render, RUVO_VST3_WIN_HOST, RUVO_VST3_WIN_MODULE, "vst3");
}

TEST(WindowsRender, Vst2ModuleUnderWineRendersLikeTheLinuxModule) {
  CompareRenders(LinuxVst2Render, RUVO_VST2_WIN_HOST, RUVO_VST2_WIN_MODULE, "vst2");
}

}  // namespace
