// The editor at a screen scale: the 1x layout at S times the positions,
// drawn sharp from the pictures made for the scale, and input measured in
// the user's screen distance.

#include <algorithm>
#include <cmath>
#include <vector>

#include "EditorFixture.h"

namespace {

int Distance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  double CentreX() const { return (left + right + 1) / 2.0; }
  double CentreY() const { return (top + bottom + 1) / 2.0; }
  bool Empty() const { return right < 0; }
};

// The editor of a fresh effect at a scale, drawn with knob param at value.
class ScaledEditor {
 public:
  explicit ScaledEditor(double scale) {
    if (!plug.GetGUI()) plug.AttachEditor(MakeShaperEditor(&plug));
    gui = dynamic_cast<IGraphicsCairo*>(plug.GetGUI());
    EXPECT_TRUE(gui->SetScale(scale));
    gui->DrawDirty();
  }
  std::vector<uint32_t> Picture(int param, double value) {
    plug.GetParam(param)->SetNormalizedValue(value);
    gui->ShowParameterValue(param, value, true);
    gui->DrawDirty();
    return std::vector<uint32_t>(gui->Pixels(), gui->Pixels() + gui->Width() * gui->Height());
  }
  // Where two pictures differ visibly, within rows [from_row, to_row) (the
  // knob strips' shadows differ by a unit here and there between frames).
  Box Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int from_row, int to_row) const {
    Box box;
    const int w = gui->Width();
    for (int y = std::max(0, from_row); y < std::min(to_row, gui->Height()); ++y)
      for (int x = 0; x < w; ++x)
        if (Distance(a[y * w + x], b[y * w + x]) > 16) {
          box.left = std::min(box.left, x);
          box.right = std::max(box.right, x);
          box.top = std::min(box.top, y);
          box.bottom = std::max(box.bottom, y);
        }
    return box;
  }

  RecordingShaper plug;
  IGraphicsCairo* gui = nullptr;
};

// Luminance of a premultiplied opaque pixel.
double Luma(uint32_t p) { return 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF); }

// The edge contrast of a picture: the mean of the strongest differences
// between horizontal and vertical neighbours, as many as 2 % of the 1x
// picture's neighbours times the scale (edges grow in length only).
double EdgeContrast(const uint32_t* pixels, int w, int h, double scale) {
  std::vector<double> steps;
  for (int y = 0; y + 1 < h; ++y)
    for (int x = 0; x + 1 < w; ++x) {
      const double here = Luma(pixels[y * w + x]);
      steps.push_back(std::fabs(here - Luma(pixels[y * w + x + 1])));
      steps.push_back(std::fabs(here - Luma(pixels[(y + 1) * w + x])));
    }
  const size_t top = static_cast<size_t>(2 * 1260 * 154 / 50 * scale);
  std::nth_element(steps.begin(), steps.begin() + top, steps.end(), std::greater<>());
  double sum = 0;
  for (size_t i = 0; i < top; ++i) sum += steps[i];
  return sum / top;
}

// The mean luminance difference of two pictures of the same size.
double MeanDifference(const uint32_t* a, const uint32_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += std::fabs(Luma(a[i]) - Luma(b[i]));
  return sum / static_cast<double>(n);
}

// The 1x picture enlarged, as a host scaling the window up shows it: by a
// smooth filter, or each pixel repeated.
std::vector<uint32_t> Enlarged(const IGraphicsCairo& one, int w, int h, bool smooth) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  const double sx = static_cast<double>(one.Width()) / w, sy = static_cast<double>(one.Height()) / h;
  auto at = [&](int x, int y) {
    return one.Pixels()[std::clamp(y, 0, one.Height() - 1) * one.Width() + std::clamp(x, 0, one.Width() - 1)];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double fx = (x + 0.5) * sx - 0.5, fy = (y + 0.5) * sy - 0.5;
      const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
      const double ax = smooth ? fx - x0 : std::round(fx - x0), ay = smooth ? fy - y0 : std::round(fy - y0);
      uint32_t p = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        auto c = [&](int dx, int dy) { return static_cast<double>((at(x0 + dx, y0 + dy) >> shift) & 0xFF); };
        const double v = (1 - ay) * ((1 - ax) * c(0, 0) + ax * c(1, 0)) + ay * ((1 - ax) * c(0, 1) + ax * c(1, 1));
        p |= static_cast<uint32_t>(std::lround(v)) << shift;
      }
      out[static_cast<size_t>(y) * w + x] = p;
    }
  return out;
}

constexpr double kScales[] = {1.25, 1.5, 2.0, 3.0};  // 1.25 and 3 resampled

}  // namespace

TEST(ScaledEditor, HasTheLayoutAtScaleTimesItsPositions) {
  ScaledEditor one(1.0);
  for (double scale : kScales) {
    SCOPED_TRACE(scale);
    ScaledEditor scaled(scale);
    EXPECT_EQ(scaled.gui->Width(), std::lround(1261 * scale));
    EXPECT_EQ(scaled.gui->Height(), std::lround(155 * scale));
    for (int param = 0; param < kNumParams; ++param) {
      SCOPED_TRACE(param);
      // The knob picture: what changes between its lowest and highest frame.
      const Box knob1 = one.Difference(one.Picture(param, 0.0), one.Picture(param, 1.0), 0, 118);
      const Box knob =
          scaled.Difference(scaled.Picture(param, 0.0), scaled.Picture(param, 1.0), 0, static_cast<int>(118 * scale));
      ASSERT_FALSE(knob1.Empty());
      EXPECT_NEAR(knob.CentreX(), knob1.CentreX() * scale, 1.0);
      EXPECT_NEAR(knob.CentreY(), knob1.CentreY() * scale, 1.0);
      if (!IsTextKnob(param)) continue;
      // The value text: what changes in the strip below the picture. Its box
      // is placed at S times the position (the value box test below); the
      // ink inside it moves by the font's hinting at each size: up to one
      // pixel of the layout and one of the device.
      const Box text1 = one.Difference(one.Picture(param, 0.0), one.Picture(param, 0.5), 119, 155);
      const Box text = scaled.Difference(scaled.Picture(param, 0.0), scaled.Picture(param, 0.5),
                                         static_cast<int>(119 * scale), scaled.gui->Height());
      ASSERT_FALSE(text1.Empty());
      const double hinting = scale + 1.0;
      EXPECT_NEAR(text.CentreX(), text1.CentreX() * scale, hinting);
      EXPECT_NEAR(text.top, text1.top * scale, hinting);
      EXPECT_NEAR(text.bottom + 1, (text1.bottom + 1) * scale, hinting);
    }
  }
}

TEST(ScaledEditor, RedrawingOnlyWhatChangedGivesTheWholePicture) {
  for (double scale : kScales) {
    SCOPED_TRACE(scale);
    ScaledEditor e(scale);
    ScaledEditor whole(scale);
    for (int param = 0; param < kNumParams; ++param) {
      // Through the odd positions a rounded corner lands on.
      const double value = 0.37 + 0.05 * param;
      e.Picture(param, value);
      whole.plug.GetParam(param)->SetNormalizedValue(value);
      whole.gui->ShowParameterValue(param, value, true);
    }
    whole.gui->DrawDirty();
    whole.gui->DrawAll();
    EXPECT_TRUE(std::equal(e.gui->Pixels(), e.gui->Pixels() + e.gui->Width() * e.gui->Height(), whole.gui->Pixels()));
  }
}

TEST(ScaledEditor, IsDrawnSharpNotEnlarged) {
  ScaledEditor one(1.0);
  const int w1 = one.gui->Width(), h1 = one.gui->Height();
  const double contrast1 = EdgeContrast(one.gui->Pixels(), w1, h1, 1.0);
  // Up to 2 the pictures are drawn for the scale; beyond, the 2x ones are
  // enlarged.
  for (double scale : {1.25, 1.5, 2.0}) {
    SCOPED_TRACE(scale);
    ScaledEditor scaled(scale);
    const int w = scaled.gui->Width(), h = scaled.gui->Height();
    const double contrast = EdgeContrast(scaled.gui->Pixels(), w, h, scale);
    EXPECT_GT(contrast, 0.8 * contrast1);
    // The measure tells a smoothly enlarged picture apart.
    const std::vector<uint32_t> smooth = Enlarged(*one.gui, w, h, true);
    EXPECT_LT(EdgeContrast(smooth.data(), w, h, scale), 0.8 * contrast1);
    // Nor is it the 1x picture with its pixels repeated: the metal's grain
    // and the edges are drawn at the device's pixels.
    const std::vector<uint32_t> repeated = Enlarged(*one.gui, w, h, false);
    EXPECT_GT(MeanDifference(scaled.gui->Pixels(), repeated.data(), repeated.size()), 2.0);
  }
}

TEST(ScaledEditor, InputIsMeasuredOnTheScreen) {
  struct Case {
    double scale;
    int drag_pixels;  // upwards, in device pixels
    double raised;    // Attack's normalised value rises by this
  } cases[] = {{1.0, 99, 0.25}, {1.5, 297, 0.5}, {2.0, 198, 0.25}, {2.0, 396, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    ScaledEditor e(c.scale);
    IGraphicsKit& gui = *e.gui;
    auto device = [&](double v) { return static_cast<int>(std::floor(v * c.scale)); };
    const double before = e.plug.GetParam(kAttack)->NormalizedValue();
    // On the picture, one device pixel inside its corners, then dragged up.
    const int x = device(ColumnLeft(kAttack)) + 1, y = device(40) + 1, bottom = device(118) - 1;
    IMouseMod mod;
    mod.L = true;
    EXPECT_EQ(gui.GetMouseControlIdx(gui.ToLayout(x), gui.ToLayout(y)), kAttack + 1);
    EXPECT_EQ(gui.GetMouseControlIdx(gui.ToLayout(x - 2), gui.ToLayout(y)), 0);  // the background
    gui.OnMouseDown(x, bottom, mod);
    gui.OnMouseDrag(x, bottom - c.drag_pixels, mod);
    gui.OnMouseUp(x, bottom - c.drag_pixels, mod);
    EXPECT_NEAR(e.plug.GetParam(kAttack)->NormalizedValue() - before, c.raised, 1e-12);
    // A wheel notch is a notch at any scale.
    const double dragged = e.plug.GetParam(kAttack)->NormalizedValue();
    gui.OnMouseWheel(x, y, IMouseMod{}, -1);
    EXPECT_NEAR(e.plug.GetParam(kAttack)->NormalizedValue(), dragged - 0.01, 1e-12);
    // The value box opens over the text strip, at the device's size.
    gui.OnMouseDown(device(ColumnLeft(kThreshold) + 39), device(129), mod);
    ASSERT_TRUE(gui.ValueEntry().IsOpen());
    const IRECT box = gui.ToDevice(gui.ValueEntry().Rect());
    const int left = ColumnLeft(kThreshold);
    EXPECT_EQ(box, IRECT(std::lround(left * c.scale), std::lround(119 * c.scale), std::lround((left + 78) * c.scale),
                         std::lround(139 * c.scale)));
    EXPECT_EQ(gui.ToDevice(gui.ValueEntry().Style()).size, std::lround(10 * c.scale));
  }
}

TEST(ScaledEditor, ChangesScaleWhileShownAndRefusesWhatItCannotShow) {
  ScaledEditor fresh(1.0);
  ScaledEditor e(2.0);
  const std::vector<uint32_t> at1(fresh.gui->Pixels(), fresh.gui->Pixels() + 1261 * 155);
  ASSERT_TRUE(e.gui->SetScale(1.0));
  e.gui->DrawDirty();
  ASSERT_EQ(e.gui->Width(), 1261);
  EXPECT_TRUE(std::equal(at1.begin(), at1.end(), e.gui->Pixels()));
  for (double bad : {0.0, -1.0, 0.25, 8.0, std::nan("")}) {
    EXPECT_FALSE(e.gui->SetScale(bad));
    EXPECT_EQ(e.gui->Width(), 1261);
  }
  // Close to a picture set's factor is that set's.
  ASSERT_TRUE(e.gui->SetScale(1.502));
  EXPECT_EQ(e.gui->Scale(), 1.5);
}
