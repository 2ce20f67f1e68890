// What the editor relies on in the pictures themselves: knob strips whose
// pointer sits exactly at each frame's value with the right dots lit, on a
// transparent ground; a background that is opaque and leaves the knobs and
// value strips to the controls drawn over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <ostream>
#include <vector>

#include "resources/Resources.h"
#include "tests/resources/DecodedPng.h"

namespace {

// Side of one square knob frame in pixels. Frames are stacked downwards in a strip, so frame 3
// covers rows 156 to 233.
constexpr int kFrame = 78;
// 39.0 is the edge between pixels 38 and 39, not a pixel's middle, which is why distances are
// taken from x + 0.5 and y + 0.5.
constexpr double kCentre = kFrame / 2.0;

// An id without a resource gives a default DecodedPng, with ok false and no pixels, so callers
// must check ok before reading any.
DecodedPng Decode(int id) {
  const EmbeddedResource* resource = FindEmbeddedResource(id);
  if (!resource) return {};
  return DecodePng(resource->data, resource->size);
}

double Luminance(const std::uint8_t* p) { return 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]; }

// Clockwise from straight up, in degrees, as seen on screen.
double AngleOf(double dx, double dy) { return std::atan2(dx, -dy) * 180.0 / std::numbers::pi; }

struct FramePixels {
  double pointer_angle = 0;  // mean direction of the pointer's orange
  int pointer_pixels = 0;
  std::vector<double> lit_angles;  // sorted angles of lit dot pixels
};

// Sorts the pixels of one frame, counted from 1, by distance from the centre and by colour: orange
// from 5 to 22 pixels out belongs to the pointer, bright orange from 29 to 37 to a lit dot. The
// strip must already be known to hold the frame, since Pixel checks no bounds.
FramePixels Analyse(const DecodedPng& strip, int frame) {
  FramePixels out;
  double sx = 0, sy = 0;
  for (int y = 0; y < kFrame; ++y) {
    for (int x = 0; x < kFrame; ++x) {
      const std::uint8_t* p = strip.Pixel(x, kFrame * (frame - 1) + y);
      const double dx = x + 0.5 - kCentre, dy = y + 0.5 - kCentre;
      const double r = std::hypot(dx, dy);
      const bool orange = p[3] >= 200 && p[0] >= 200 && p[1] >= 60 && p[1] <= 200 && p[2] <= 100;
      const bool bright_orange = p[3] >= 200 && p[0] >= 200 && p[1] >= 90 && p[2] <= 180;
      if (r >= 5 && r <= 22 && orange) {
        // Adding unit vectors gives each pixel the same weight whatever its radius, and averages
        // correctly across the seam below the knob: directions of 179 and -179 degrees average to
        // straight down, where averaging the numbers would give 0.
        sx += dx / r;
        sy += dy / r;
        ++out.pointer_pixels;
      }
      if (r >= 29 && r <= 37 && bright_orange) out.lit_angles.push_back(AngleOf(dx, dy));
    }
  }
  out.pointer_angle = AngleOf(sx, sy);
  std::sort(out.lit_angles.begin(), out.lit_angles.end());
  return out;
}

// Lit pixels fall into one group per dot.
int CountDots(const std::vector<double>& sorted_angles) {
  // The angles must be sorted. A gap above 3 degrees starts a new dot, so -1, 0, 1, 14, 15 counts
  // as two; angles are not joined across the seam at 180 degrees.
  int dots = sorted_angles.empty() ? 0 : 1;
  for (std::size_t k = 1; k < sorted_angles.size(); ++k)
    if (sorted_angles[k] - sorted_angles[k - 1] > 3.0) ++dots;
  return dots;
}

struct StripCase {
  const char* name;
  int id;
  int frames;
  bool bipolar;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

const StripCase kStrips[] = {
    {"Unipolar", 102, 20, false},
    {"Bipolar", 103, 19, true},
};

class KnobStrip : public ::testing::TestWithParam<StripCase> {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can read pixels of all
  // their frames without checking the size again.
  void SetUp() override {
    strip_ = Decode(GetParam().id);
    ASSERT_TRUE(strip_.ok) << strip_.error;
    ASSERT_EQ(strip_.width, kFrame);
    ASSERT_EQ(strip_.height, kFrame * GetParam().frames);
  }
  DecodedPng strip_;
};

TEST_P(KnobStrip, PointerTurnsEvenlyFromLowerLeftToLowerRight) {
  const int n = GetParam().frames;
  const FramePixels first = Analyse(strip_, 1);
  const FramePixels last = Analyse(strip_, n);
  ASSERT_GT(first.pointer_pixels, 20);
  ASSERT_GT(last.pointer_pixels, 20);
  EXPECT_GT(first.pointer_angle, -180.0);
  EXPECT_LT(first.pointer_angle, -90.0);
  EXPECT_GT(last.pointer_angle, 90.0);
  EXPECT_LT(last.pointer_angle, 180.0);
  EXPECT_NEAR(first.pointer_angle, -last.pointer_angle, 1.0) << "travel is not symmetric";

  const double sweep = last.pointer_angle - first.pointer_angle;
  for (int frame = 1; frame <= n; ++frame) {
    const FramePixels f = Analyse(strip_, frame);
    // Linear interpolation between the outer frames: with 19 frames, frame 10 lies 9/18 of the
    // way, which is straight up when the travel is symmetric.
    const double expected = first.pointer_angle + sweep * (frame - 1) / (n - 1);
    ASSERT_GT(f.pointer_pixels, 20) << "frame " << frame;
    EXPECT_NEAR(f.pointer_angle, expected, 1.0) << "frame " << frame;
  }
}

TEST_P(KnobStrip, LitArcRunsFromItsOriginToThePointer) {
  const StripCase& c = GetParam();
  const double first = Analyse(strip_, 1).pointer_angle;
  const double last = Analyse(strip_, c.frames).pointer_angle;
  const double step = (last - first) / (c.frames - 1);
  const int centre = (c.frames + 1) / 2;
  const double dot_half_width = 5.0;  // degrees a dot covers each side of its centre, with margin

  for (int frame = 1; frame <= c.frames; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const FramePixels f = Analyse(strip_, frame);
    const double pointer = first + step * (frame - 1);
    // Unipolar arcs grow from the start of travel, bipolar ones from the top.
    const double origin = c.bipolar ? 0.0 : first;
    // A unipolar strip starts with no dot and lights one more per frame, so frame 20 has 19. In
    // the bipolar strip of 19 frames the centre is 10: frame 10 lights one dot, and frame 1 lights
    // |1 - 10| + 1 = 10.
    const int expected_dots = c.bipolar ? std::abs(frame - centre) + 1 : frame - 1;
    EXPECT_EQ(CountDots(f.lit_angles), expected_dots);
    // The first unipolar frame lights nothing, and front() and back() need an element.
    if (f.lit_angles.empty()) continue;

    const double low = std::min(origin, pointer), high = std::max(origin, pointer);
    EXPECT_GE(f.lit_angles.front(), low - dot_half_width) << "lit beyond the arc";
    EXPECT_LE(f.lit_angles.back(), high + dot_half_width) << "lit beyond the arc";
    // The arc reaches both its origin and the pointer, within one step.
    const double reach = std::abs(step) + dot_half_width;
    EXPECT_LE(f.lit_angles.front(), low + reach);
    EXPECT_GE(f.lit_angles.back(), high - reach);
  }
}

TEST_P(KnobStrip, EveryFrameIsCentredOnATransparentGround) {
  for (int frame = 1; frame <= GetParam().frames; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    int left = kFrame, right = -1, top = kFrame, bottom = -1, stray = 0;
    for (int y = 0; y < kFrame; ++y) {
      for (int x = 0; x < kFrame; ++x) {
        const std::uint8_t* p = strip_.Pixel(x, kFrame * (frame - 1) + y);
        if (std::hypot(x + 0.5 - kCentre, y + 0.5 - kCentre) > kCentre && p[3] != 0) ++stray;
        if (p[3] >= 128) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    EXPECT_EQ(stray, 0) << "pixels outside the knob's circle are not transparent";
    // Inclusive bounds of a centred shape add up to 77, for example 5 and 72; the tolerance of 1
    // allows half a pixel of offset.
    EXPECT_NEAR(left + right, kFrame - 1, 1) << "not centred horizontally";
    EXPECT_GT(top, 0);
    EXPECT_LT(bottom, kFrame - 1);
    const std::uint8_t* middle = strip_.Pixel(kFrame / 2, kFrame * (frame - 1) + kFrame / 2);
    EXPECT_EQ(middle[3], 255);
    EXPECT_LT(Luminance(middle), 110) << "the knob should be dark";
  }
}

// The strip's name becomes the test name's suffix, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Pictures, KnobStrip, ::testing::ValuesIn(kStrips),
                         [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

TEST(BipolarStrip, CentreFrameLightsOnlyTheTopDot) {
  const DecodedPng strip = Decode(103);
  ASSERT_TRUE(strip.ok) << strip.error;
  const FramePixels f = Analyse(strip, 10);
  EXPECT_NEAR(f.pointer_angle, 0.0, 1.0);
  ASSERT_EQ(CountDots(f.lit_angles), 1);
  EXPECT_NEAR(f.lit_angles.front(), 0.0, 5.0);
  EXPECT_NEAR(f.lit_angles.back(), 0.0, 5.0);
}

class Background : public ::testing::Test {
 protected:
  void SetUp() override {
    panel_ = Decode(101);
    ASSERT_TRUE(panel_.ok) << panel_.error;
    ASSERT_EQ(panel_.width, 1261);
    ASSERT_EQ(panel_.height, 155);
  }

  struct Lettering {
    int pixels = 0;
    int left = -1, right = -1;  // extent of the lettering, inclusive
  };

  // Pixels bright enough to be painted lettering rather than metal.
  Lettering FindLettering(int left, int top, int right, int bottom) const {
    Lettering found;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (Luminance(panel_.Pixel(x, y)) > 140) {
          // The first hit sets left directly, since a minimum with the initial -1 would stay -1;
          // pixels must therefore be increased after this line.
          found.left = found.pixels ? std::min(found.left, x) : x;
          found.right = std::max(found.right, x);
          ++found.pixels;
        }
    return found;
  }

  // Left edge of a column's knob area: column 0 starts at 27 and column 11 at 1160, whose 78
  // pixels end inside the 1261 wide panel.
  static int ColumnLeft(int column) { return 27 + 103 * column; }

  DecodedPng panel_;
};

TEST_F(Background, IsOpaqueEverywhere) {
  int transparent = 0;
  for (int y = 0; y < panel_.height; ++y)
    for (int x = 0; x < panel_.width; ++x)
      if (panel_.Pixel(x, y)[3] != 255) ++transparent;
  EXPECT_EQ(transparent, 0);
}

TEST_F(Background, HasLetteringAtTheTopLeftForTheTitle) {
  EXPECT_GT(FindLettering(0, 0, 400, 36).pixels, 200);
  EXPECT_EQ(FindLettering(700, 0, 1261, 36).pixels, 0) << "the title should stay at the left";
}

TEST_F(Background, CaptionsAreCentredUnderEachColumn) {
  for (int column = 0; column < 12; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    const int left = ColumnLeft(column);
    // The search reaches 12 pixels past the knob area on both sides. Its 102 pixels stay below the
    // column spacing of 103, so a neighbour's search area does not overlap it.
    const Lettering caption = FindLettering(left - 12, 118, left + 90, 155);
    EXPECT_GT(caption.pixels, 40);
    // The right bound is inclusive, so 1 is added to get the middle between the outer edges: 60 to
    // 71 gives 66, the middle of column 0.
    EXPECT_NEAR((caption.left + caption.right + 1) / 2.0, left + 39.0, 1.5);
  }
}

TEST_F(Background, LeavesKnobsAndValueStripsPlain) {
  // Text knobs: every column but Softness, Color, Quality and Dry/Wet.
  const bool has_value_text[12] = {true, true, true, true, true, true, true, false, false, false, true, false};
  for (int column = 0; column < 12; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    const int left = ColumnLeft(column);
    EXPECT_EQ(FindLettering(left, 40, left + 78, 118).pixels, 0) << "lettering under the knob";
    if (has_value_text[column]) {
      EXPECT_EQ(FindLettering(left, 119, left + 78, 139).pixels, 0) << "lettering in the value strip";
    }
  }
}

}  // namespace
