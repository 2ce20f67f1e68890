/*
 * Paints every position of a rotary knob into one tall image, one square frame below the other.
 * The lit metal face is computed once as a pixel texture and reused, while shadow, dots, skirt and
 * pointer are drawn anew for each frame. Within a frame the parts are painted from back to front,
 * each covering the inner edge of the one before. Shapes are given in layout units around a common
 * centre and scaled by the context; only the texture and the frame offsets are in device pixels.
 */
#include "tools/make-images/KnobStrip.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/make-images/Layout.h"
#include "tools/make-images/Raster.h"

namespace MakeImages {
namespace {

constexpr double kCentre = kFrameSize / 2.0;
// The radii nest, with face inside skirt inside dot ring; the painting order counts on that.
constexpr double kDotRingRadius = 33.0;
constexpr double kDotRadius = 2.0;
constexpr double kSkirtRadius = 27.0;
constexpr double kFaceRadius = 22.0;
constexpr double kPointerInner = 7.5;
constexpr double kPointerOuter = 19.0;
constexpr int kKnurlCount = 40;

constexpr unsigned kOrange = 0xff8a1c;
constexpr unsigned kOrangeHot = 0xffd9a0;

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Angles run clockwise from straight up; y grows downwards.
void PolarPoint(double degrees, double radius, double& x, double& y) {
  // 0 degrees gives a point radius above the centre, 90 degrees one radius to the right of it.
  x = kCentre + radius * std::sin(Radians(degrees));
  y = kCentre - radius * std::cos(Radians(degrees));
}

// The knob's top: spun metal lit from the upper left, pixel by pixel at the
// scale. Lighting does not turn with the knob, so this is computed once for
// all frames.
cairo_surface_t* MakeFaceTexture(double scale) {
  // The caller owns the returned surface and must destroy it.
  const int size = ScaledLength(kFrameSize, scale);
  cairo_surface_t* face = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  // Cairo requires a flush before its pixels are touched directly, and the mark_dirty call after.
  cairo_surface_flush(face);
  unsigned char* data = cairo_image_surface_get_data(face);
  const int stride = cairo_image_surface_get_stride(face);

  // Concentric turning marks: smoothed noise over the radius.
  NoiseSource noise(0x5eed0f4ce);
  // Eight marks per layout unit: 22 * 8 = 176 is the largest index used below, which fits in the
  // 178 entries.
  std::vector<double> grooves(static_cast<std::size_t>(kFaceRadius * 8) + 2);
  for (double& g : grooves) g = noise.Next();
  // Smooths in place, so each mark also takes in its already smoothed inner neighbour. The weights
  // add up to 1, and the two end entries keep their raw values.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t k = 1; k + 1 < grooves.size(); ++k)
      grooves[k] = 0.25 * grooves[k - 1] + 0.5 * grooves[k] + 0.25 * grooves[k + 1];

  const double light = Radians(-45.0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The middle of the pixel, converted back to layout units.
      const double dx = (x + 0.5) / scale - kCentre;
      const double dy = (y + 0.5) / scale - kCentre;
      const double r = std::hypot(dx, dy);
      // Clockwise from straight up, the same convention as PolarPoint, so it can be compared with
      // the light's angle.
      const double phi = std::atan2(dx, -dy);
      // Doubling the angle gives two opposite highlights, towards the light and away from it, as
      // on turned metal. The power narrows them: 45 degrees off, 0.5 to the 8th leaves only 0.004.
      const double lobe = std::pow(0.5 + 0.5 * std::cos(2.0 * (phi - light)), 8.0);
      const double tilt = -(dy + dx * 0.4) / kFaceRadius;  // brighter towards the top left
      // Pixels outside the face reuse the outermost mark; PaintFace cuts them off.
      const std::size_t gi = static_cast<std::size_t>(std::min(r, kFaceRadius) * 8);
      double v = 0.165 + 0.035 * tilt + 0.10 * lobe + 0.010 * grooves[gi];
      v = std::clamp(v, 0.0, 1.0);
      const auto c = static_cast<unsigned>(std::lround(v * 255));
      // Slightly more blue for a cool grey: 76 becomes 81. The limit keeps the value within its
      // byte.
      const auto blue = static_cast<unsigned>(std::min(255.0, std::lround(v * 255) * 1.06 + 1));
      // The stride is in bytes, so the row is found before the cast to whole pixels. Alpha is
      // full, so premultiplying changes nothing.
      std::uint32_t* px = reinterpret_cast<std::uint32_t*>(data + y * stride) + x;
      *px = 0xff000000u | (c << 16) | (c << 8) | blue;
    }
  }
  cairo_surface_mark_dirty(face);
  return face;
}

void PaintShadow(cairo_t* cr) {
  // Shifted down to match light from above: the shadow reaches 7 units past the skirt at the
  // bottom but only 2 at the top.
  const double y = kCentre + 2.5;
  FillCircle(cr, kCentre, y, kSkirtRadius + 4.5,
             WithStops(cairo_pattern_create_radial(kCentre, y, kSkirtRadius - 4, kCentre, y, kSkirtRadius + 4.5),
                       {{0.0, 0, 0, 0, 0.6}, {0.5, 0, 0, 0, 0.25}, {1.0, 0, 0, 0, 0.0}}));
}

void PaintDot(cairo_t* cr, double degrees, bool lit) {
  double x, y;
  PolarPoint(degrees, kDotRingRadius, x, y);
  if (lit) {
    const double halo = kDotRadius * 2.5;
    // The halo goes first and the bright core over it; the core's highlight sits off centre to the
    // upper left, like the light on the face.
    FillCircle(cr, x, y, halo,
               WithStops(cairo_pattern_create_radial(x, y, 0, x, y, halo),
                         {{0.0, 1.0, 0.55, 0.1, 0.55}, {0.45, 1.0, 0.5, 0.05, 0.22}, {1.0, 1.0, 0.45, 0.0, 0.0}}));
    FillCircle(cr, x, y, kDotRadius,
               WithStops(cairo_pattern_create_radial(x - 0.4, y - 0.5, 0, x, y, kDotRadius),
                         {{0.0, 1.0, 0.85, 0.62, 1.0}, {0.55, 1.0, 0.6, 0.16, 1.0}, {1.0, 0.93, 0.46, 0.07, 1.0}}));
  } else {
    // A dark recess with a faint rim below, so unlit dots read as sockets.
    FillCircle(cr, x, y + 0.5, kDotRadius, 0x8c8c8c, 0.22);
    FillCircle(cr, x, y, kDotRadius * 0.95, 0x1c1714);
    FillCircle(cr, x, y, kDotRadius * 0.6, 0x6e3c12, 0.85);
  }
}

// The shading stays put while the ridges follow the pointer, which makes the knob seem to turn
// under a fixed light.
void PaintSkirt(cairo_t* cr, double pointer) {
  FillCircle(
      cr, kCentre, kCentre, kSkirtRadius,
      WithStops(cairo_pattern_create_linear(0, kCentre - kSkirtRadius, 0, kCentre + kSkirtRadius),
                {{0.0, 0.36, 0.365, 0.38, 1.0}, {0.45, 0.17, 0.175, 0.185, 1.0}, {1.0, 0.07, 0.07, 0.075, 1.0}}));

  // Grip ridges turn with the knob.
  cairo_set_line_width(cr, 1.3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (int k = 0; k < kKnurlCount; ++k) {
    // 40 ridges stand 9 degrees apart. Their inner ends, at 22.8, are later covered by the face's
    // rim at 22.9.
    const double a = pointer + 360.0 * k / kKnurlCount;
    double x0, y0, x1, y1;
    PolarPoint(a, kFaceRadius + 0.8, x0, y0);
    PolarPoint(a, kSkirtRadius - 0.6, x1, y1);
    SetSourceRgb(cr, 0x000000, 0.38);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    PolarPoint(a + 2.2, kFaceRadius + 0.8, x0, y0);
    PolarPoint(a + 2.2, kSkirtRadius - 0.6, x1, y1);
    SetSourceRgb(cr, 0xffffff, 0.05);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
  }

  // Outer edge: a dark line all round, catching the light on top.
  cairo_set_line_width(cr, 1.0);
  SetSourceRgb(cr, 0x050505, 0.85);
  // Half the line width inside, so the stroke ends exactly at the skirt's radius.
  cairo_arc(cr, kCentre, kCentre, kSkirtRadius - 0.5, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  // Fades out at the centre's height; below that the gradient keeps its last, transparent stop, so
  // only the upper half is lit.
  cairo_pattern_t* rim = WithStops(cairo_pattern_create_linear(0, kCentre - kSkirtRadius, 0, kCentre),
                                   {{0.0, 1, 1, 1, 0.35}, {1.0, 1, 1, 1, 0.0}});
  cairo_set_source(cr, rim);
  cairo_arc(cr, kCentre, kCentre, kSkirtRadius - 1.4, 0, 2 * std::numbers::pi);
  cairo_stroke(cr);
  cairo_pattern_destroy(rim);
}

void PaintFace(cairo_t* cr, cairo_surface_t* texture, double scale) {
  // Step between skirt and top: shadow below, light lip above.
  FillCircle(cr, kCentre, kCentre, kFaceRadius + 0.9,
             WithStops(cairo_pattern_create_linear(0, kCentre - kFaceRadius, 0, kCentre + kFaceRadius),
                       {{0.0, 0.55, 0.56, 0.58, 1.0}, {0.5, 0.12, 0.12, 0.13, 1.0}, {1.0, 0.03, 0.03, 0.03, 1.0}}));

  // The texture's pixels are the device's: a layout unit is scale of them.
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(texture);
  cairo_matrix_t matrix;
  // A pattern's matrix maps from drawing units to texture pixels, so at scale 2 the unit 10 reads
  // pixel 20. Together with the context's own scale this copies the texture one to one, without
  // resampling.
  cairo_matrix_init_scale(&matrix, scale, scale);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_set_source(cr, pattern);
  // The context holds its own reference to the source.
  cairo_pattern_destroy(pattern);
  // The arc cuts the round face out of the square, fully opaque texture.
  cairo_arc(cr, kCentre, kCentre, kFaceRadius - 0.4, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
}

// Four strokes from wide to narrow, so each leaves a border of the one below visible. With its
// round cap the glow ends at 19 + 3 = 22, just at the face's edge.
void PaintPointer(cairo_t* cr, double degrees) {
  double x0, y0, x1, y1;
  PolarPoint(degrees, kPointerInner, x0, y0);
  PolarPoint(degrees, kPointerOuter, x1, y1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  // Engraved slot.
  cairo_set_line_width(cr, 4.4);
  SetSourceRgb(cr, 0x000000, 0.55);
  cairo_move_to(cr, x0 + 0.3, y0 + 0.8);
  cairo_line_to(cr, x1 + 0.3, y1 + 0.8);
  cairo_stroke(cr);

  // Glow.
  cairo_set_line_width(cr, 6.0);
  SetSourceRgb(cr, kOrange, 0.16);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);

  cairo_set_line_width(cr, 3.0);
  SetSourceRgb(cr, kOrange);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);

  cairo_set_line_width(cr, 1.1);
  SetSourceRgb(cr, kOrangeHot, 0.8);
  // Pulled in by 0.8 at both ends so that the hot core stays within the orange line.
  PolarPoint(degrees, kPointerInner + 0.8, x0, y0);
  PolarPoint(degrees, kPointerOuter - 0.8, x1, y1);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

}  // namespace

// Needs at least two frames, since the sweep is divided by frames - 1. The first frame points to
// the start angle and the last to the end of the sweep.
void PaintKnobStrip(cairo_t* cr, KnobKind kind, int frames, double scale) {
  cairo_surface_t* texture = MakeFaceTexture(scale);
  const int size = ScaledLength(kFrameSize, scale);
  const double step = kSweepAngle / (frames - 1);

  cairo_save(cr);
  // Makes the whole strip transparent; the restore brings back normal painting, without which the
  // frames would erase instead of draw.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);

  for (int frame = 1; frame <= frames; ++frame) {
    const double pointer = kStartAngle + (frame - 1) * step;
    cairo_save(cr);
    // Moved before scaling, so the offset is a whole number of device pixels and frames meet
    // without a gap.
    cairo_translate(cr, 0, size * (frame - 1));
    cairo_rectangle(cr, 0, 0, size, size);
    // Keeps glow and shadow from spilling into the neighbouring frames.
    cairo_clip(cr);
    cairo_scale(cr, scale, scale);

    PaintShadow(cr);
    if (kind == KnobKind::kUnipolar) {
      // One dot per step, centred in it: the arc up to the pointer is lit.
      for (int k = 1; k < frames; ++k) PaintDot(cr, kStartAngle + (k - 0.5) * step, k <= frame - 1);
    } else {
      // One dot per frame position; the top one is the centre.
      const int centre = (frames - 1) / 2;
      // The lit dots run from the centre to the pointer on either side. With 5 frames the centre
      // is dot 2: frame 1 lights dots 0 to 2, frame 3 only dot 2, and frame 5 dots 2 to 4. An even
      // number of frames has no dot exactly in the middle.
      for (int k = 0; k < frames; ++k) {
        const bool lit = (k >= centre && k <= frame - 1) || (k <= centre && k >= frame - 1);
        PaintDot(cr, kStartAngle + k * step, lit);
      }
    }
    PaintSkirt(cr, pointer);
    PaintFace(cr, texture, scale);
    PaintPointer(cr, pointer);
    cairo_restore(cr);
  }
  cairo_surface_destroy(texture);
}

}  // namespace MakeImages
