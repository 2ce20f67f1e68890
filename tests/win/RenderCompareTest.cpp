// The Windows modules, mono and stereo, run under Wine by our Windows hosts,
// render the drum test signal like the Linux modules in the 64-bit path: the
// same arithmetic on both platforms, up to the C libraries' last-bit rounding.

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

// One block of interleaved frames as one vector per channel, and back.
std::vector<std::vector<double>> Planes(const std::vector<double>& in, size_t channels, size_t start, size_t end) {
  std::vector<std::vector<double>> planes(channels, std::vector<double>(end - start));
  for (size_t i = start; i < end; ++i)
    for (size_t c = 0; c < channels; ++c) planes[c][i - start] = in[i * channels + c];
  return planes;
}

void Interleave(const std::vector<std::vector<double>>& planes, size_t start, std::vector<double>& out) {
  for (size_t i = 0; i < planes[0].size(); ++i)
    for (size_t c = 0; c < planes.size(); ++c) out[(start + i) * planes.size() + c] = planes[c][i];
}

// The Linux module's render of interleaved frames of `channels` channels.
std::vector<double> LinuxVst3Render(const std::string& path, size_t channels, const std::vector<double>& in,
                                    const Setting& s) {
  using namespace testhost;
  Module module(path);
  HostApplication host;
  Effect effect = CreateEffect(module, &host);
  if (!effect.processor) return {};
  Prepare(effect, kRate, s.block, kSample64, kOffline, channels == 2 ? speaker::kStereo : speaker::kMono);
  ParameterChanges changes;
  for (const auto& [index, value] : s.values) changes.Add(static_cast<ParamID>(index), 0, value);
  std::vector<double> result(in.size());
  const size_t frames = in.size() / channels;
  for (size_t start = 0; start < frames; start += static_cast<size_t>(s.block)) {
    std::vector<std::vector<double>> out;
    ProcessChannels(effect, Planes(in, channels, start, std::min(frames, start + static_cast<size_t>(s.block))), out,
                    start == 0 ? &changes : nullptr);
    Interleave(out, start, result);
  }
  effect.component->setActive(0);
  effect.component->terminate();
  return result;
}

std::vector<double> LinuxVst2Render(const std::string& path, size_t channels, const std::vector<double>& in,
                                    const Setting& s) {
  using namespace vst2test;
  LoadedModule module(path);
  TestHost host;
  vst2test::Effect fx(host, module.EntryPoint());
  if (!fx) return {};
  for (const auto& [index, value] : s.values) fx.Set(index, static_cast<float>(value));
  fx.Start(static_cast<float>(kRate), s.block);
  std::vector<double> result(in.size());
  const size_t frames = in.size() / channels;
  for (size_t start = 0; start < frames; start += static_cast<size_t>(s.block))
    Interleave(
        fx.ProcessChannels<double>(Planes(in, channels, start, std::min(frames, start + static_cast<size_t>(s.block)))),
        start, result);
  return result;
}

using LinuxRender = std::vector<double> (*)(const std::string&, size_t, const std::vector<double>&, const Setting&);

// Every setting through the Linux module here and the Windows module under
// Wine; two channels get the drums and the drums a quarter second later.
void CompareRenders(LinuxRender linux_render, const std::string& linux_module, size_t channels, const char* host_exe,
                    const char* module, const std::string& tag) {
  const std::vector<double> drums = testhost::Drums(2 * static_cast<int>(kRate), kRate);
  std::vector<double> in;
  for (size_t i = 0; i < drums.size(); ++i)
    for (size_t c = 0; c < channels; ++c) in.push_back(drums[(i + c * drums.size() / 8) % drums.size()]);
  int n = 0;
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.what);
    const std::vector<double> expected = linux_render(linux_module, channels, in, s);
    ASSERT_EQ(expected.size(), in.size());
    ExpectSameUpToLibmRounding(WindowsRender(host_exe, module, tag + "-" + std::to_string(n++), in, s), expected);
  }
}

TEST(WindowsRender, Vst3ModuleUnderWineRendersLikeTheLinuxModule) {
  CompareRenders(LinuxVst3Render, testhost::ModulePath(), 1, RUVO_VST3_WIN_HOST, RUVO_VST3_WIN_MODULE, "vst3");
}

TEST(WindowsRender, Vst2ModuleUnderWineRendersLikeTheLinuxModule) {
  CompareRenders(LinuxVst2Render, vst2test::ModulePath(), 1, RUVO_VST2_WIN_HOST, RUVO_VST2_WIN_MODULE, "vst2");
}

TEST(WindowsRender, StereoVst3ModuleUnderWineRendersLikeTheLinuxOne) {
  CompareRenders(LinuxVst3Render, testhost::StereoModulePath(), 2, RUVO_VST3_WIN_HOST, RUVO_VST3_STEREO_WIN_MODULE,
                 "vst3-stereo");
}

TEST(WindowsRender, StereoVst2ModuleUnderWineRendersLikeTheLinuxOne) {
  CompareRenders(LinuxVst2Render, vst2test::StereoModulePath(), 2, RUVO_VST2_WIN_HOST, RUVO_VST2_STEREO_WIN_MODULE,
                 "vst2-stereo");
}

}  // namespace
