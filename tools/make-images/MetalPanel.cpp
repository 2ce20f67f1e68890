#include "tools/make-images/MetalPanel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <tuple>
#include <vector>

#include "effect/ParameterNotes.h"
#include "tools/make-images/Layout.h"
#include "tools/make-images/Raster.h"

namespace MakeImages {
namespace {

constexpr const char* kTitleBrand = "Ruvo";
constexpr const char* kTitleRest = "TransientShaper";
// The captions are the parameters' panel names, one per column.
static_assert(kColumnCount == kNumParams);

// Columns whose value text is drawn below the knob at run time.
constexpr std::array<bool, kColumnCount> kHasValueText = {true, true,  true,  true,  true, true,
                                                          true, false, false, false, true, false};

constexpr double kCaptionBaseline = 150.0;
constexpr double kTitleBaseline = 24.0;

// Moving-average blur along a line, three passes for a soft bell shape.
void Smooth(std::vector<double>& v, int half) {
  std::vector<double> out(v.size());
  const int n = static_cast<int>(v.size());
  for (int pass = 0; pass < 3; ++pass) {
    double sum = 0;
    for (int k = -half; k <= half; ++k) sum += v[static_cast<std::size_t>((k % n + n) % n)];
    for (int i = 0; i < n; ++i) {
      out[static_cast<std::size_t>(i)] = sum / (2 * half + 1);
      sum += v[static_cast<std::size_t>((i + half + 1) % n)];
      sum -= v[static_cast<std::size_t>(((i - half) % n + n) % n)];
    }
    v.swap(out);
  }
}

// Horizontal brush strokes: each row is long smoothed noise plus fine grain,
// rows differ a little so the strokes read as separate hairlines. Drawn
// pixel by pixel at the scale, so the grain is as fine as the screen.
void PaintBrushedMetal(cairo_t* cr, double scale) {
  const int width = ScaledLength(kPanelWidth, scale), height = ScaledLength(kPanelHeight, scale);
  cairo_surface_t* metal = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_surface_flush(metal);
  unsigned char* data = cairo_image_surface_get_data(metal);
  const int stride = cairo_image_surface_get_stride(metal);

  NoiseSource noise(0xb2a5e3d);
  std::vector<double> row_offset(static_cast<std::size_t>(height));
  for (double& o : row_offset) o = noise.Next();
  Smooth(row_offset, ScaledLength(1, scale));

  std::vector<double> streak(static_cast<std::size_t>(width)), grain(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      streak[static_cast<std::size_t>(x)] = noise.Next();
      grain[static_cast<std::size_t>(x)] = noise.Next();
    }
    Smooth(streak, ScaledLength(24, scale));
    Smooth(grain, ScaledLength(2, scale));
    // Lighter towards the top, a touch darker at the bottom edge.
    const double shade = 0.185 - 0.045 * y / height;
    for (int x = 0; x < width; ++x) {
      const double v = shade + 0.012 * row_offset[static_cast<std::size_t>(y)] +
                       0.10 * streak[static_cast<std::size_t>(x)] + 0.035 * grain[static_cast<std::size_t>(x)];
      const double lum = std::clamp(v, 0.0, 1.0) * 255.0;
      const auto r = static_cast<std::uint32_t>(std::lround(lum * 0.97));
      const auto g = static_cast<std::uint32_t>(std::lround(lum));
      const auto b = static_cast<std::uint32_t>(std::min(255.0, std::round(lum * 1.07)));
      reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(metal);
  cairo_set_source_surface(cr, metal, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(metal);

  // A broad soft sheen across the panel.
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  cairo_pattern_t* sheen =
      WithStops(cairo_pattern_create_linear(0, 0, kPanelWidth, kPanelHeight),
                {{0.0, 1, 1, 1, 0.035}, {0.35, 1, 1, 1, 0.0}, {0.65, 0, 0, 0, 0.0}, {1.0, 0, 0, 0, 0.12}});
  cairo_set_source(cr, sheen);
  cairo_paint(cr);
  cairo_pattern_destroy(sheen);
  cairo_restore(cr);
}

void PaintBevelFrame(cairo_t* cr) {
  cairo_set_line_width(cr, 1.0);
  SetSourceRgb(cr, 0xffffff, 0.12);
  cairo_move_to(cr, 0.5, kPanelHeight);
  cairo_line_to(cr, 0.5, 0.5);
  cairo_line_to(cr, kPanelWidth, 0.5);
  cairo_stroke(cr);
  SetSourceRgb(cr, 0x000000, 0.55);
  cairo_move_to(cr, kPanelWidth - 0.5, 0);
  cairo_line_to(cr, kPanelWidth - 0.5, kPanelHeight - 0.5);
  cairo_line_to(cr, 0, kPanelHeight - 0.5);
  cairo_stroke(cr);
}

// A fine groove that sets the title bar off from the knob row.
void PaintHeaderGroove(cairo_t* cr) {
  const double y = 33.5;
  cairo_set_line_width(cr, 1.0);
  for (const auto& [shade, alpha, dy] : {std::tuple{0.0, 0.55, 0.0}, std::tuple{1.0, 0.08, 1.0}}) {
    // Fades out towards both ends.
    cairo_pattern_t* line =
        WithStops(cairo_pattern_create_linear(0, 0, kPanelWidth, 0), {{0.0, shade, shade, shade, 0.0},
                                                                      {0.1, shade, shade, shade, alpha},
                                                                      {0.9, shade, shade, shade, alpha},
                                                                      {1.0, shade, shade, shade, 0.0}});
    cairo_set_source(cr, line);
    cairo_move_to(cr, kFirstColumnX, y + dy);
    cairo_line_to(cr, kPanelWidth - kFirstColumnX, y + dy);
    cairo_stroke(cr);
    cairo_pattern_destroy(line);
  }
}

void PaintScrew(cairo_t* cr, double x, double y, double slot_degrees) {
  const double r = 4.5;
  FillCircle(cr, x + 0.4, y + 0.8, r + 0.6, 0x000000, 0.5);
  FillCircle(cr, x, y, r,
             WithStops(cairo_pattern_create_linear(x - r, y - r, x + r, y + r),
                       {{0.0, 0.50, 0.51, 0.53, 1.0}, {1.0, 0.16, 0.16, 0.17, 1.0}}));

  const double a = slot_degrees * std::numbers::pi / 180.0;
  const double dx = std::cos(a) * (r - 1.0), dy = std::sin(a) * (r - 1.0);
  cairo_set_line_width(cr, 1.4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  SetSourceRgb(cr, 0x0a0a0a, 0.9);
  cairo_move_to(cr, x - dx, y - dy);
  cairo_line_to(cr, x + dx, y + dy);
  cairo_stroke(cr);
}

// Text that sits in the metal: a dark cut below, then the face.
void PaintEngravedText(cairo_t* cr, double x, double baseline, const char* text, unsigned rgb) {
  SetSourceRgb(cr, 0x000000, 0.75);
  cairo_move_to(cr, x, baseline + 1.0);
  cairo_show_text(cr, text);
  SetSourceRgb(cr, rgb);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, text);
}

void PaintTitle(cairo_t* cr) {
  cairo_select_font_face(cr, kPanelFontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 17.0);
  const double x = kFirstColumnX;
  PaintEngravedText(cr, x, kTitleBaseline, kTitleBrand, 0xff8a1c);
  cairo_text_extents_t brand;
  cairo_text_extents(cr, kTitleBrand, &brand);
  PaintEngravedText(cr, x + brand.x_advance, kTitleBaseline, kTitleRest, 0xd8d9dc);
}

// The edges of a recessed window: a dark rim above and left, a faint
// highlight below and right.
void PaintRecessRim(cairo_t* cr, double x0, double y0, double x1, double y1, double dark, double light) {
  cairo_set_line_width(cr, 1.0);
  SetSourceRgb(cr, 0x000000, dark);
  cairo_move_to(cr, x0, y1);
  cairo_line_to(cr, x0, y0);
  cairo_line_to(cr, x1, y0);
  cairo_stroke(cr);
  SetSourceRgb(cr, 0xffffff, light);
  cairo_move_to(cr, x1, y0 + 1);
  cairo_line_to(cr, x1, y1);
  cairo_line_to(cr, x0 + 1, y1);
  cairo_stroke(cr);
}

// The trace's well: darker than the metal, shaded inside its upper edge, a
// dark rim above and left and a faint highlight below and right, one pixel
// outside the trace itself.
void PaintTraceWell(cairo_t* cr) {
  const double x0 = kTraceLeft - 0.5, x1 = kTraceRight + 0.5;
  const double y0 = kTraceTop - 0.5, y1 = kTraceBottom + 0.5;
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_pattern_t* shade = WithStops(cairo_pattern_create_linear(0, y0, 0, y1),
                                     {{0.0, 0, 0, 0, 0.62}, {0.3, 0, 0, 0, 0.5}, {1.0, 0, 0, 0, 0.46}});
  cairo_set_source(cr, shade);
  cairo_fill(cr);
  cairo_pattern_destroy(shade);
  PaintRecessRim(cr, x0, y0, x1, y1, 0.7, 0.12);
}

// A shallow well behind each knob and, for the knobs with a value text, a
// dark window for it to read against.
void PaintColumn(cairo_t* cr, int column) {
  const double left = ColumnLeft(column);
  const double cx = left + kFrameSize / 2.0;
  const double cy = kKnobTop + kFrameSize / 2.0;

  FillCircle(
      cr, cx, cy, 40,
      WithStops(cairo_pattern_create_radial(cx, cy, 30, cx, cy, 40), {{0.0, 0, 0, 0, 0.22}, {1.0, 0, 0, 0, 0.0}}));

  if (kHasValueText[static_cast<std::size_t>(column)]) {
    const double x0 = left + 9.5, x1 = left + kFrameSize - 9.5;
    const double y0 = kValueStripTop - 0.5, y1 = kValueStripTop + 13.5;
    SetSourceRgb(cr, 0x000000, 0.45);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
    PaintRecessRim(cr, x0, y0, x1, y1, 0.6, 0.10);
  }

  cairo_select_font_face(cr, kPanelFontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 11.0);
  const char* caption = kParameterNotes[column].caption;
  cairo_text_extents_t ext;
  cairo_text_extents(cr, caption, &ext);
  const double x = std::round(cx - ext.x_bearing - ext.width / 2.0);
  PaintEngravedText(cr, x, kCaptionBaseline, caption, 0xb9bbc0);
}

}  // namespace

void PaintMetalPanel(cairo_t* cr, double scale) {
  PaintBrushedMetal(cr, scale);
  // Everything else is drawn in the layout's coordinates.
  cairo_scale(cr, scale, scale);
  PaintBevelFrame(cr);
  PaintScrew(cr, 11.5, 11.5, 30);
  PaintScrew(cr, kPanelWidth - 11.5, 11.5, 75);
  PaintScrew(cr, 11.5, kPanelHeight - 11.5, 120);
  PaintScrew(cr, kPanelWidth - 11.5, kPanelHeight - 11.5, 10);
  PaintHeaderGroove(cr);
  PaintTitle(cr);
  PaintTraceWell(cr);
  for (int column = 0; column < kColumnCount; ++column) PaintColumn(cr, column);
}

}  // namespace MakeImages
