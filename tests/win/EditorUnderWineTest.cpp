// The Windows modules' editors under Wine, on an X server of the test's own:
// each Windows host opens its module's editor in a window, captures it and
// drives it with synthetic input (WinEditor.h). Here the captures are held
// against the Linux editor's own picture and the values the host read back
// against the knob arithmetic.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "effect/RuvoTransientShaper.h"
#include "effect/RuvoTransientShaperEditor.h"
#include "gui/IGraphicsKit.h"
#include "tests/editor/XvfbServer.h"
#include "tests/win/WineRun.h"
#include "tools/ruvo-render/DemoSignal.h"

using namespace winerun;

namespace {

constexpr int kWidth = 1261;
constexpr int kHeight = 155;

// Editor pixels at a screen scale.
int Scaled(int v, double scale) { return static_cast<int>(std::lround(v * scale)); }

// 0xRRGGBB words, row after row; empty when the file is not a binary PPM of
// the editor's size at the scale.
std::vector<uint32_t> ReadPpm(const std::string& path, double scale = 1.0) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  file >> magic >> width >> height >> max;
  file.get();
  if (!file || magic != "P6" || width != Scaled(kWidth, scale) || height != Scaled(kHeight, scale) || max != 255)
    return {};
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  file.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (!file) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (uint32_t(rgb[3 * i]) << 16) | (uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
  return pixels;
}

// The Linux editor's picture with the given parameters moved, drawn here
// without a window, at a scale.
std::vector<uint32_t> LinuxPicture(const std::map<int, double>& normalized = {}, double scale = 1.0) {
  RuvoTransientShaper plug{PlugInstanceInfo{}};
  for (const auto& [index, value] : normalized) plug.SetParameterNormalized(index, value);
  plug.RefreshEditor();
  auto* gui = dynamic_cast<IGraphicsKit*>(plug.GetGUI());
  if (!gui || !gui->SetScale(scale)) return {};
  gui->DrawDirty();
  if (!gui->Pixels()) return {};
  std::vector<uint32_t> pixels(gui->Pixels(), gui->Pixels() + gui->Width() * gui->Height());
  for (uint32_t& p : pixels) p &= 0xFFFFFF;  // the background is opaque
  return pixels;
}

struct Strip {
  int left, top, right, bottom;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  // At a scale, a device pixel wider on every side for the rounding.
  Strip At(double scale) const {
    if (scale == 1.0) return *this;
    return {Scaled(left, scale) - 1, Scaled(top, scale) - 1, Scaled(right, scale) + 1, Scaled(bottom, scale) + 1};
  }
};

// The eight value-text strips: parameters 0-6 and 10.
std::vector<Strip> TextStrips(double scale = 1.0) {
  std::vector<Strip> strips;
  for (int param : {0, 1, 2, 3, 4, 5, 6, 10})
    strips.push_back(Strip{27 + 103 * param, 119, 27 + 103 * param + 78, 139}.At(scale));
  return strips;
}

bool InAnyStrip(int x, int y, double scale) {
  for (const Strip& s : TextStrips(scale))
    if (s.Contains(x, y)) return true;
  return false;
}

// The gain trace's figures, right of its band.
const Strip kTraceText{kGainTraceRect.L + kGainTraceColumns, kGainTraceRect.T, kGainTraceRect.R, kGainTraceRect.B};

// Pixels and positions must match exactly outside the text strips: both
// sides composite the same decoded pictures with the same arithmetic.
void ExpectSameOutsideTextStrips(const std::vector<uint32_t>& windows, const std::vector<uint32_t>& linux_picture,
                                 double scale = 1.0) {
  ASSERT_EQ(windows.size(), linux_picture.size());
  const int w = Scaled(kWidth, scale), h = Scaled(kHeight, scale);
  const Strip trace_text = kTraceText.At(scale);
  int differing = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (InAnyStrip(x, y, scale) || trace_text.Contains(x, y) || windows[y * w + x] == linux_picture[y * w + x])
        continue;
      if (differing++ == 0) first_x = x, first_y = y;
    }
  EXPECT_EQ(differing, 0) << "first at (" << first_x << ", " << first_y << ")";
}

// Where the white text lies in a strip: how many near-white pixels, and the
// centre of their columns and rows.
struct TextSpot {
  int count = 0;
  double x = 0.0;
  double y = 0.0;
};

TextSpot WhiteText(const std::vector<uint32_t>& pixels, const Strip& s, int width) {
  TextSpot spot;
  for (int y = s.top; y < s.bottom; ++y)
    for (int x = s.left; x < s.right; ++x) {
      const uint32_t p = pixels[y * width + x];
      if (((p >> 16) & 0xFF) < 160 || ((p >> 8) & 0xFF) < 160 || (p & 0xFF) < 160) continue;
      ++spot.count;
      spot.x += x;
      spot.y += y;
    }
  if (spot.count > 0) {
    spot.x /= spot.count;
    spot.y /= spot.count;
  }
  return spot;
}

// Wine has no Verdana and sets text with its own rasteriser: the glyphs
// differ, but each value text must be there, about as heavy, centred in its
// strip and set from the strip's top.
void ExpectTextLikeLinux(const std::vector<uint32_t>& windows, const std::vector<uint32_t>& linux_picture,
                         double scale = 1.0) {
  double worst_dx = 0.0, worst_dy = 0.0;
  for (const Strip& s : TextStrips(scale)) {
    SCOPED_TRACE("strip at x = " + std::to_string(s.left));
    const TextSpot expected = WhiteText(linux_picture, s, Scaled(kWidth, scale));
    const TextSpot got = WhiteText(windows, s, Scaled(kWidth, scale));
    ASSERT_GT(expected.count, 20);
    EXPECT_GT(got.count, expected.count / 3);
    EXPECT_LT(got.count, expected.count * 3);
    EXPECT_NEAR(got.x, expected.x, 3.0 * scale);
    EXPECT_NEAR(got.y, expected.y, 3.0 * scale);
    worst_dx = std::max(worst_dx, std::fabs(got.x - expected.x));
    worst_dy = std::max(worst_dy, std::fabs(got.y - expected.y));
  }
  std::printf("text centres within %.2f px across and %.2f px down of the Linux editor's\n", worst_dx, worst_dy);
}

// The trace's figures: coloured, saturated pixels (orange or blue lettering
// on the dark well), about as many on both sides.
void ExpectTraceTextLikeLinux(const std::vector<uint32_t>& windows, const std::vector<uint32_t>& linux_picture) {
  auto lettering = [](const std::vector<uint32_t>& pixels) {
    int n = 0;
    for (int y = kTraceText.top; y < kTraceText.bottom; ++y)
      for (int x = kTraceText.left; x < kTraceText.right; ++x) {
        const uint32_t p = pixels[y * kWidth + x];
        const int r = (p >> 16) & 0xFF, b = p & 0xFF;
        n += std::abs(r - b) > 80;
      }
    return n;
  };
  const int expected = lettering(linux_picture), got = lettering(windows);
  EXPECT_GT(expected, 20);
  EXPECT_GT(got, expected / 3);
  EXPECT_LT(got, expected * 3);
}

// A capture against the Linux editor's picture.
void ExpectLikeLinux(const std::string& path, const std::vector<uint32_t>& linux_picture) {
  SCOPED_TRACE(path);
  const std::vector<uint32_t> windows = ReadPpm(path);
  ASSERT_FALSE(windows.empty());
  ExpectSameOutsideTextStrips(windows, linux_picture);
  ExpectTextLikeLinux(windows, linux_picture);
}

// The Linux editor after the Windows host's trace session: the setting with
// a block of silence, the table settled, then 4 s of the demo's drums in
// blocks of 512 with the editor open.
std::vector<uint32_t> LinuxTracePicture(double slope, double threshold) {
  RuvoTransientShaper plug{PlugInstanceInfo{}};
  plug.Setup(44100.0, 512);
  plug.ApplyAllParameters();
  plug.OnGUIOpen();
  plug.SetParameterNormalized(kSlope, slope);
  plug.SetParameterNormalized(kThreshold, threshold);
  plug.RefreshEditor();
  std::vector<double> in(512, 0.0), out(512);
  double* ins[] = {in.data()};
  double* outs[] = {out.data()};
  plug.Process(ins, outs, 512);
  plug.WaitForBackgroundWork();
  std::vector<double> drums = synthesize_drum_demo(44100, 4.0);
  for (size_t done = 0; done < drums.size(); done += 512) {
    double* block[] = {drums.data() + done};
    plug.Process(block, outs, static_cast<int>(std::min<size_t>(512, drums.size() - done)));
  }
  auto* gui = dynamic_cast<IGraphicsKit*>(plug.GetGUI());
  if (!gui) return {};
  gui->DrawDirty();
  if (!gui->Pixels()) return {};
  std::vector<uint32_t> pixels(gui->Pixels(), gui->Pixels() + kWidth * kHeight);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

std::map<std::string, double> ReadValues(const std::string& path) {
  std::map<std::string, double> values;
  std::ifstream file(path);
  std::string step;
  double value = 0.0;
  while (file >> step >> value) values[step] = value;
  return values;
}

// What each step of the Windows host's session must leave its parameter at,
// from the effect's own conversions.
struct Expectation {
  const char* step;
  double normalized;
};

std::vector<Expectation> Expectations() {
  RuvoTransientShaper plug{PlugInstanceInfo{}};
  const double attack = plug.GetParam(kAttack)->DefaultNormalized();
  const double dry_wet = plug.GetParam(kDryWet)->DefaultNormalized();
  const IPlugParameter& threshold = *plug.GetParam(kThreshold);
  return {
      {"drag-attack-up-99", attack + 99.0 / 99.0 / 4.0},
      {"shift-drag-attack-up-99", attack + 99.0 / 99.0 / 4.0 + 99.0 / 99.0 / 40.0},
      {"entry-threshold-minus-25", threshold.ToNormalized(-25.0)},
      {"entry-threshold-10-clamps", 1.0},
      {"entry-threshold-keeps-seven-characters", threshold.ToNormalized(-40.0)},
      {"entry-threshold-escape-cancels", threshold.ToNormalized(-40.0)},
      {"entry-threshold-wheel-cancels", threshold.ToNormalized(-40.0)},
      {"entry-threshold-focus-loss-applies", threshold.ToNormalized(-35.0)},
      {"wheel-down-on-dry-wet", dry_wet - 0.01},
      {"double-click-restores-attack", attack},
  };
}

// The value of the last step whose name starts with `prefix`.
double Final(const std::vector<Expectation>& expectations, const std::string& prefix) {
  double value = -1.0;
  for (const Expectation& e : expectations)
    if (std::string(e.step).rfind(prefix, 0) == 0) value = e.normalized;
  return value;
}

class EditorUnderWine : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Running()) << server.Error(); }

  // Runs the host's editor session and checks everything it left behind.
  // `tolerance`: how far a value read through the interface may lie from
  // the exact arithmetic.
  void Check(const char* host_exe, const char* module, const std::string& tag, double tolerance) {
    const std::string dir = WorkFile("editor-" + tag);
    mkdir(dir.c_str(), 0755);
    for (const char* name : {"/defaults.ppm", "/after.ppm", "/reopened.ppm", "/values.txt"})
      std::remove((dir + name).c_str());
    // The host's own checks print what failed; the files are judged anyway.
    EXPECT_EQ(RunUnderWine(host_exe, {WinePath(module), "editor", WinePath(dir)}), 0);

    ExpectLikeLinux(dir + "/defaults.ppm", LinuxPicture());

    const std::map<std::string, double> values = ReadValues(dir + "/values.txt");
    const std::vector<Expectation> expectations = Expectations();
    for (const Expectation& e : expectations) {
      SCOPED_TRACE(e.step);
      const auto found = values.find(e.step);
      ASSERT_NE(found, values.end());
      EXPECT_NEAR(found->second, e.normalized, tolerance);
    }

    // Only the editor's own timer redrew the window after the input; opened
    // again, it shows the same.
    const std::vector<uint32_t> linux_picture = LinuxPicture({{kAttack, Final(expectations, "double-click")},
                                                              {kThreshold, Final(expectations, "entry-threshold")},
                                                              {kDryWet, Final(expectations, "wheel")}});
    ExpectLikeLinux(dir + "/after.ppm", linux_picture);
    ExpectLikeLinux(dir + "/reopened.ppm", linux_picture);
    EXPECT_NE(ReadPpm(dir + "/after.ppm"), ReadPpm(dir + "/defaults.ppm"));
  }

  XvfbServer server;
};

// The host sets the content scale: the Windows editor at 2 and, moved
// while open, at 1.5 is the Linux editor at that scale pixel for pixel
// outside the texts, its texts where Linux sets them.
TEST_F(EditorUnderWine, Vst3EditorAtTheHostsScaleIsTheLinuxEditorAtThatScale) {
  const std::string dir = WorkFile("editor-scaled");
  mkdir(dir.c_str(), 0755);
  for (const char* name : {"/scaled-200.ppm", "/scaled-150.ppm"}) std::remove((dir + name).c_str());
  EXPECT_EQ(RunUnderWine(RUVO_VST3_WIN_HOST, {WinePath(RUVO_VST3_WIN_MODULE), "scaled", WinePath(dir)}), 0);
  for (const auto& [scale, name] : {std::pair{2.0, "/scaled-200.ppm"}, std::pair{1.5, "/scaled-150.ppm"}}) {
    SCOPED_TRACE(name);
    const std::vector<uint32_t> windows = ReadPpm(dir + name, scale);
    ASSERT_FALSE(windows.empty());
    const std::vector<uint32_t> linux_picture = LinuxPicture({}, scale);
    ExpectSameOutsideTextStrips(windows, linux_picture, scale);
    ExpectTextLikeLinux(windows, linux_picture, scale);
  }
}

// A desktop at 192 dpi (a prefix of its own) and a host whose thread
// follows each monitor's scale: the VST2 editor takes the monitor's scale
// without any call from the host and is the Linux editor at 2.
TEST_F(EditorUnderWine, Vst2EditorTakesTheMonitorsScale) {
  const std::string prefix = WorkFile("wineprefix-192dpi");
  ASSERT_EQ(RunUnderWine(
                "reg", {"add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", "192", "/f"},
                prefix),
            0);
  const std::string path = WorkFile("monitor-scale.ppm");
  std::remove(path.c_str());
  EXPECT_EQ(RunUnderWine(RUVO_VST2_WIN_HOST, {WinePath(RUVO_VST2_WIN_MODULE), "monitor-scale", WinePath(path)}, prefix),
            0);
  const std::vector<uint32_t> windows = ReadPpm(path, 2.0);
  ASSERT_FALSE(windows.empty());
  const std::vector<uint32_t> linux_picture = LinuxPicture({}, 2.0);
  ExpectSameOutsideTextStrips(windows, linux_picture, 2.0);
  ExpectTextLikeLinux(windows, linux_picture, 2.0);
}

TEST_F(EditorUnderWine, Vst3EditorShowsTheDefaultsAndTakesMouseAndKeyboardInput) {
  Check(RUVO_VST3_WIN_HOST, RUVO_VST3_WIN_MODULE, "vst3", 1e-9);
}

// getParameter answers a float: the values hold to its precision.
TEST_F(EditorUnderWine, Vst2EditorShowsTheDefaultsAndTakesMouseAndKeyboardInput) {
  Check(RUVO_VST2_WIN_HOST, RUVO_VST2_WIN_MODULE, "vst2", 1e-7);
}

// The Windows module's editor after the demo's drums ("Serial Shaper" and
// the attack boost): the band, line and envelope as the Linux editor draws
// them, pixel for pixel; the figures like Linux's. The captures stay in the
// work folder (trace-*.ppm) as the Windows snapshots.
TEST_F(EditorUnderWine, Vst3EditorDrawsTheGainTraceOfTheDemoLikeLinux) {
  struct Case {
    const char* name;
    double slope, threshold;
  } cases[] = {{"serial", 2.0, -30.0}, {"attack-boost", 0.7, -38.0}};
  RuvoTransientShaper reference{PlugInstanceInfo{}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double slope = reference.GetParam(kSlope)->ToNormalized(c.slope);
    const double threshold = reference.GetParam(kThreshold)->ToNormalized(c.threshold);
    const std::string path = WorkFile(std::string("trace-") + c.name + ".ppm");
    std::remove(path.c_str());
    char slope_text[32], threshold_text[32];
    std::snprintf(slope_text, sizeof slope_text, "%.17g", slope);
    std::snprintf(threshold_text, sizeof threshold_text, "%.17g", threshold);
    EXPECT_EQ(RunUnderWine(RUVO_VST3_WIN_HOST,
                           {WinePath(RUVO_VST3_WIN_MODULE), "trace", WinePath(path), slope_text, threshold_text}),
              0);
    const std::vector<uint32_t> windows = ReadPpm(path);
    ASSERT_FALSE(windows.empty());
    const std::vector<uint32_t> linux_picture = LinuxTracePicture(slope, threshold);
    ExpectSameOutsideTextStrips(windows, linux_picture);
    ExpectTextLikeLinux(windows, linux_picture);
    ExpectTraceTextLikeLinux(windows, linux_picture);
  }
}

}  // namespace
