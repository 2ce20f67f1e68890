/*
 * Plots static gain curves into a PNG with cairo. The gain range is worked out from the curves
 * first; grid, dashed threshold lines, curves with their legend, and frame are then painted over
 * each other in that order. An Axes value carries the mapping from dB to pixels that these steps
 * share. They also share one cairo context, so the colour, line width and dash left by one step
 * are in force for the next until it sets its own.
 */
#include "tools/guide-pictures/CurvePlot.h"
#include "tools/ruvo-render/PlotText.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kWidth = 900, kHeight = 440;
// The margins leave a plot area of 810 by 350 pixels.
constexpr double kLeft = 70, kRight = 20, kTop = 44, kBottom = 46;
constexpr double kFromDb = -70, kToDb = 0;  // envelope difference, dB full scale

struct Colour {
  double r, g, b;
};
const Colour kColours[] = {
    {0.12, 0.38, 0.75}, {0.85, 0.35, 0.10}, {0.15, 0.60, 0.25}, {0.55, 0.25, 0.65}, {0.75, 0.15, 0.30}};

struct Axes {
  double x, y, w, h, lo_db, hi_db;
  // A difference of -30 dB lands at 70 + 810 * 40 / 70, about 532.9. Nothing is clamped here: a
  // value outside kFromDb to kToDb lands outside the plot.
  double px(double diff_db) const { return x + w * (diff_db - kFromDb) / (kToDb - kFromDb); }
  // Gains beyond the range are held at the plot's edge. With a range of -6 to 6 dB, 0 dB lands at
  // 44 + 350 * 6 / 12 = 219.
  double py(double gain_db) const { return y + h * (hi_db - std::clamp(gain_db, lo_db, hi_db)) / (hi_db - lo_db); }
};

// Gain range in steps of 6 dB, at least -6 to +6.
Axes make_axes(const std::vector<CurveLine>& lines) {
  double lo = -6, hi = 6;
  for (const CurveLine& l : lines)
    for (double d = kFromDb; d <= kToDb; d += 0.1) {
      lo = std::min(lo, l.curve->applied_gain_db(d));
      hi = std::max(hi, l.curve->applied_gain_db(d));
    }
  // Rounded outwards to whole steps, so a lowest gain of -13.2 dB gives -18. The grid counts up
  // from there in sixes and so meets 0 dB exactly.
  return {
      kLeft, kTop, kWidth - kLeft - kRight, kHeight - kTop - kBottom, std::floor(lo / 6) * 6, std::ceil(hi / 6) * 6};
}

void grid(cairo_t* cr, const Axes& a) {
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
  cairo_rectangle(cr, a.x, a.y, a.w, a.h);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.0);
  char label[24];
  for (double db = a.lo_db; db <= a.hi_db + 1e-9; db += 6) {
    // The half pixel centres a one pixel line on a pixel row; on a whole coordinate it would smear
    // over two rows.
    const double y = std::floor(a.py(db)) + 0.5;
    cairo_set_source_rgba(cr, 0, 0, 0, db == 0 ? 0.45 : 0.12);
    cairo_move_to(cr, a.x, y);
    cairo_line_to(cr, a.x + a.w, y);
    cairo_stroke(cr);
    // The format for zero has no conversion and ignores the argument, which keeps a plus sign off
    // the 0 dB label.
    std::snprintf(label, sizeof label, db == 0 ? "0 dB" : "%+.0f dB", db);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    plot_text(cr, a.x - 58, y + 4, label, 11);
  }
  for (double d = kFromDb; d <= kToDb + 1e-9; d += 10) {
    const double x = std::floor(a.px(d)) + 0.5;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
    cairo_move_to(cr, x, a.y);
    cairo_line_to(cr, x, a.y + a.h);
    cairo_stroke(cr);
    std::snprintf(label, sizeof label, "%.0f", d);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    plot_text(cr, x - 8, a.y + a.h + 15, label, 11);
  }
  plot_text(cr, a.x + a.w / 2 - 190, a.y + a.h + 34,
            "envelope difference (fast minus slow envelope, power in dB full scale)", 12);
}

void threshold_marks(cairo_t* cr, const Axes& a, const std::vector<CurveLine>& lines) {
  const double dash[] = {4, 4};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 1.0);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
  for (const CurveLine& l : lines) {
    const double x = std::floor(a.px(l.curve->threshold_db())) + 0.5;
    cairo_move_to(cr, x, a.y);
    cairo_line_to(cr, x, a.y + a.h);
    cairo_stroke(cr);
  }
  // Back to solid lines, or the curves and the frame would be dashed too.
  cairo_set_dash(cr, nullptr, 0, 0);
}

void curve(cairo_t* cr, const Axes& a, const StaticCurve& c) {
  // One point per pixel column with both ends included: column 0 is -70 dB, 405 is -35 dB and 810
  // is 0 dB. The stroke uses the caller's colour and width.
  for (int col = 0; col <= static_cast<int>(a.w); ++col) {
    const double d = kFromDb + (kToDb - kFromDb) * col / a.w;
    const double x = a.x + col, y = a.py(c.applied_gain_db(d));
    if (col == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_stroke(cr);
}

}  // namespace

void write_curve_png(const std::filesystem::path& path, const std::string& title, const std::vector<CurveLine>& lines) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
  plot_text(cr, kLeft, 24, title, 15, true);

  const Axes axes = make_axes(lines);
  grid(cr, axes);
  threshold_marks(cr, axes, lines);
  size_t colour = 0;
  double legend_y = axes.y + 18;
  for (int pass = 0; pass < 2; ++pass)  // references first, underneath
    for (const CurveLine& l : lines) {
      if (l.reference != (pass == 0)) continue;
      // Only lines that are not references take a colour from the table; a sixth such line would
      // start again at the first.
      const Colour c = l.reference ? Colour{0.6, 0.6, 0.6} : kColours[colour++ % std::size(kColours)];
      cairo_set_source_rgb(cr, c.r, c.g, c.b);
      cairo_set_line_width(cr, l.reference ? 1.5 : 2.2);
      curve(cr, axes, *l.curve);
      // The swatch is filled while the curve's colour is still the source; the label then needs
      // its own.
      cairo_rectangle(cr, axes.x + 12, legend_y - 6, 18, 4);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      plot_text(cr, axes.x + 36, legend_y, l.label, 12);
      legend_y += 17;
    }
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  plot_text(cr, axes.x + 12, legend_y + 4, "dashed: threshold", 11);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_set_line_width(cr, 1.0);
  // Drawn last to cover the curves' ends, and inset by half a pixel to stay sharp.
  cairo_rectangle(cr, axes.x + 0.5, axes.y + 0.5, axes.w - 1, axes.h - 1);
  cairo_stroke(cr);

  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  // As the renderer's plot does: no font caches outlive the drawing.
  cairo_debug_reset_static_data();
  // Comes after cairo's reset, since cairo's font caches hold fontconfig objects.
  FcFini();
  // The status is kept until here so that a failed write still releases everything before it
  // throws.
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot write " + path.string());
}
