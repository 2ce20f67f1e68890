/*
 * Draws PNG pages that compare audio before and after processing, with waveforms above and gain
 * curves in dB below. The two public plot functions work out the page height and a common
 * amplitude scale, then hand write_page() a lambda that stacks the panels by moving y down. The
 * curves come from short_term_gain_db(), where NaN marks a window too quiet to judge and
 * gain_panel() leaves a gap. The PNG goes through an OutputTarget, so an old plot stays in place
 * until the new one is complete.
 */
#include "tools/ruvo-render/Plot.h"

#include "tools/ruvo-render/OutputTarget.h"
#include "tools/ruvo-render/PlotText.h"
#include "tools/ruvo-render/RenderError.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Colour {
  double r, g, b;
};

const Colour kTraceColours[] = {{0.12, 0.38, 0.75}, {0.85, 0.35, 0.10}, {0.15, 0.60, 0.25}, {0.55, 0.25, 0.65}};
// Colours repeat after the fourth trace: index 4 gets the first one again. Waveforms and gain
// curves both use the trace's index, so a trace has the same colour in both.
const Colour& trace_colour(size_t i) { return kTraceColours[i % std::size(kTraceColours)]; }

struct Box {
  double x, y, w, h;
};

constexpr int kWidth = 1400;
// kGap has to hold two texts: time labels 15 below one panel and the title 8 above the next, which
// is 30 below the first.
constexpr double kLeft = 70, kRight = 20, kWavePanel = 130, kGainPanel = 240, kGap = 38, kTop = 50;

void set_colour(cairo_t* cr, const Colour& c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void frame(cairo_t* cr, const Box& b, const std::string& title) {
  cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  plot_text(cr, b.x, b.y - 8, title, 14, true);
}

void time_grid(cairo_t* cr, const Box& b, double seconds, bool labels) {
  cairo_set_line_width(cr, 1.0);
  // One line per half second, so 1.7 s gives s = 0 to 3, the last at 1.5 s. Odd values are the
  // half seconds, drawn fainter and without a label. seconds must be above 0, as it divides here.
  for (int s = 0; s <= static_cast<int>(seconds * 2); ++s) {
    const double x = b.x + b.w * (s * 0.5) / seconds;
    cairo_set_source_rgba(cr, 0, 0, 0, s % 2 ? 0.06 : 0.14);
    // Cairo centres a stroke on its path, so a line one unit wide fills exactly one pixel column
    // when it lies at a half coordinate.
    cairo_move_to(cr, std::floor(x) + 0.5, b.y);
    cairo_line_to(cr, std::floor(x) + 0.5, b.y + b.h);
    cairo_stroke(cr);
    if (labels && s % 2 == 0) {
      cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
      plot_text(cr, x - 8, b.y + b.h + 15, std::to_string(s / 2) + " s", 11);
    }
  }
}

// Min/max of the samples under each pixel column, so peaks survive.
void waveform(cairo_t* cr, const Box& b, const std::vector<double>& samples, double full_scale, const Colour& c,
              double alpha) {
  const int columns = static_cast<int>(b.w);
  const double mid = b.y + b.h / 2;
  const double half = b.h / 2 - 2;
  set_colour(cr, c, alpha);
  cairo_set_line_width(cr, 1.0);
  for (int col = 0; col < columns; ++col) {
    // With 131000 samples over 1310 columns, column 2 covers samples 200 to 299. With fewer
    // samples than columns both bounds can be equal, and the from + 1 below still gives the column
    // one sample.
    const size_t from = samples.size() * col / columns;
    const size_t to = std::max(from + 1, samples.size() * (col + 1) / columns);
    // Starting from 0 ties each stroke to the centre line, so a column whose samples are all
    // positive is still drawn from the middle up.
    double lo = 0, hi = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i) {
      lo = std::min(lo, samples[i]);
      hi = std::max(hi, samples[i]);
    }
    const double x = b.x + col + 0.5;
    cairo_move_to(cr, x, mid - std::clamp(hi / full_scale, -1.0, 1.0) * half);
    // The extra half pixel gives silence a visible line; a stroke of no length would draw nothing.
    cairo_line_to(cr, x, mid - std::clamp(lo / full_scale, -1.0, 1.0) * half + 0.5);
    cairo_stroke(cr);
  }
}

void gain_panel(cairo_t* cr, const Box& b, const std::vector<double>& input, const std::vector<PlotTrace>& traces,
                int sample_rate) {
  const size_t window = static_cast<size_t>(sample_rate / 200);  // 5 ms
  std::vector<std::vector<double>> gains;
  // The scale shows at least -6 to +6 dB, so hi - lo is never 0 in y_of. It widens in steps of 6
  // and stops at 36 either way: a lowest gain of -7 gives floor(-7 / 6) * 6 = -12.
  double lo = -6, hi = 6;
  for (const PlotTrace& t : traces) {
    gains.push_back(short_term_gain_db(t.input.empty() ? input : t.input, t.output, window));
    for (double g : gains.back())
      if (!std::isnan(g)) {
        lo = std::min(lo, g);
        hi = std::max(hi, g);
      }
  }
  lo = std::max(-36.0, std::floor(lo / 6) * 6);
  hi = std::min(36.0, std::ceil(hi / 6) * 6);
  // Screen y grows downwards, so hi is at the top: on a scale of -6 to +6 in a panel 240 high, 0
  // dB lies 120 below the top edge.
  auto y_of = [&](double db) { return b.y + b.h * (hi - std::clamp(db, lo, hi)) / (hi - lo); };

  cairo_set_line_width(cr, 1.0);
  // Both ends are multiples of 6, which doubles hold exactly, so the tests for db == 0 below do
  // find the zero line.
  for (double db = lo; db <= hi + 1e-9; db += 6) {
    const double y = std::floor(y_of(db)) + 0.5;
    cairo_set_source_rgba(cr, 0, 0, 0, db == 0 ? 0.45 : 0.12);
    cairo_move_to(cr, b.x, y);
    cairo_line_to(cr, b.x + b.w, y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    char label[16];
    std::snprintf(label, sizeof label, "%+.0f dB", db);
    plot_text(cr, b.x - 58, y + 4, db == 0 ? std::string("0 dB") : std::string(label), 11);
  }

  cairo_set_line_width(cr, 1.6);
  for (size_t k = 0; k < gains.size(); ++k) {
    set_colour(cr, trace_colour(k));
    bool pen_down = false;
    for (size_t w = 0; w < gains[k].size(); ++w) {
      const double g = gains[k][w];
      // Lifting the pen makes the next audible window start a new segment, so no line is drawn
      // across the silence.
      if (std::isnan(g)) {
        pen_down = false;
        continue;
      }
      // A point sits at the middle of its window. The width stands for the whole of input, even
      // for a trace compared with an input of its own, so such traces should have the same length.
      const double x = b.x + b.w * (w + 0.5) * window / input.size();
      if (pen_down)
        cairo_line_to(cr, x, y_of(g));
      else
        cairo_move_to(cr, x, y_of(g));
      pen_down = true;
    }
    cairo_stroke(cr);
    // Legend.
    const double lx = b.x + b.w - 300.0 * (gains.size() - k), ly = b.y - 4;
    cairo_rectangle(cr, lx, ly - 9, 18, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    plot_text(cr, lx + 24, ly - 3, traces[k].label, 12);
  }
}

// Cairo calls this with the PNG piece by piece. A short write becomes a status that ends the
// encoding, and write_page() then asks the store for the cause.
cairo_status_t write_to_store(void* closure, const unsigned char* data, unsigned int length) {
  DescriptorStore& store = *static_cast<DescriptorStore*>(closure);
  return store.write(data, length) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

// Gives one value per full window, and drops an incomplete window at the end: 1000 samples with a
// window of 240 give 4 values. window must be at least 1, or the loop would not advance.
std::vector<double> short_term_gain_db(const std::vector<double>& input, const std::vector<double>& output,
                                       size_t window) {
  std::vector<double> gains;
  const size_t n = std::min(input.size(), output.size());
  for (size_t from = 0; from + window <= n; from += window) {
    double in_energy = 0, out_energy = 0;
    for (size_t i = from; i < from + window; ++i) {
      in_energy += input[i] * input[i];
      out_energy += output[i] * output[i];
    }
    // Below -70 dBFS mean power the ratio is mostly noise.
    const bool audible = in_energy / window > 1e-7 && out_energy > 0;
    // These are sums of squares, hence the factor 10: doubled amplitude gives an energy ratio of
    // 4, or about +6 dB. Testing out_energy above keeps log10 away from 0.
    gains.push_back(audible ? 10.0 * std::log10(out_energy / in_energy) : std::nan(""));
  }
  return gains;
}

namespace {

// A white page with a title, drawn by draw, then written as a PNG to path.
template <class Draw>
void write_page(const std::filesystem::path& path, int height, const std::string& title, Draw&& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
  plot_text(cr, kLeft, 26, title, 18, true);
  draw(cr);
  cairo_destroy(cr);
  // Drawing that is still pending must reach the surface before its pixels are encoded.
  cairo_surface_flush(surface);

  OutputTarget target(path.string(), -1);
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, write_to_store, &target.store());
  cairo_surface_destroy(surface);
  // Text drawing leaves font caches behind for the life of the process; with
  // no cairo object left, drop them so the run exits holding nothing.
  cairo_debug_reset_static_data();
  FcFini();
  // Throwing before commit() leaves the target uncommitted, so its destructor discards the partial
  // PNG.
  if (status != CAIRO_STATUS_SUCCESS) throw RenderError(target.write_failure(target.store().write_error()));
  target.commit();
}

double peak_of(const std::vector<double>& samples, double peak) {
  for (double s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

}  // namespace

void write_plot_png(const std::filesystem::path& path, const std::vector<double>& input,
                    const std::vector<PlotTrace>& traces, int sample_rate) {
  const double seconds = static_cast<double>(input.size()) / sample_rate;
  const double panel_w = kWidth - kLeft - kRight;
  const int height = static_cast<int>(kTop + (traces.size() + 1) * (kWavePanel + kGap) + kGainPanel + kGap + 10);
  // The floor of 1e-9 keeps the scale above 0 for silent audio, as waveform() divides by it. All
  // waveforms share this one scale, so their heights can be compared.
  double peak = peak_of(input, 1e-9);
  for (const PlotTrace& t : traces) peak = peak_of(t.output, peak);
  const double full_scale = peak * 1.05;

  write_page(path, height, "RuvoTransientShaper demo: input, outputs, and the gain each setting applied",
             [&](cairo_t* cr) {
               double y = kTop + 14;
               Box in_box{kLeft, y, panel_w, kWavePanel};
               frame(cr, in_box, "Input (drum hits)");
               time_grid(cr, in_box, seconds, false);
               waveform(cr, in_box, input, full_scale, {0.25, 0.25, 0.25}, 1.0);
               y += kWavePanel + kGap;

               for (size_t k = 0; k < traces.size(); ++k) {
                 Box box{kLeft, y, panel_w, kWavePanel};
                 frame(cr, box, "Output: " + traces[k].label + "  (grey: input)");
                 time_grid(cr, box, seconds, false);
                 waveform(cr, box, input, full_scale, {0.72, 0.72, 0.72}, 1.0);
                 waveform(cr, box, traces[k].output, full_scale, trace_colour(k), 0.75);
                 y += kWavePanel + kGap;
               }

               Box gain_box{kLeft, y, panel_w, kGainPanel};
               frame(cr, gain_box, "Gain over time (output vs. input level, 5 ms)");
               time_grid(cr, gain_box, seconds, true);
               gain_panel(cr, gain_box, input, traces, sample_rate);
             });
}

void write_stereo_plot_png(const std::filesystem::path& path, const std::vector<double>& left,
                           const std::vector<double>& right, const std::vector<std::vector<PlotTrace>>& variants,
                           int sample_rate) {
  const double seconds = static_cast<double>(left.size()) / sample_rate;
  const double panel_w = kWidth - kLeft - kRight;
  // Must agree with the steps of y below: two variants need 50 + 2 * 168 + 2 * 278 + 10 = 952
  // pixels. A panel added without its share here would run off the page.
  const int height = static_cast<int>(kTop + 2 * (kWavePanel + kGap) + variants.size() * (kGainPanel + kGap) + 10);
  const double full_scale = peak_of(right, peak_of(left, 1e-9)) * 1.05;

  write_page(path, height, "RuvoTransientShaper on a stereo pair: the gain of each channel", [&](cairo_t* cr) {
    double y = kTop + 14;
    const std::pair<const char*, const std::vector<double>*> channels[] = {{"Input, left", &left},
                                                                           {"Input, right", &right}};
    for (const auto& [title, samples] : channels) {
      Box box{kLeft, y, panel_w, kWavePanel};
      frame(cr, box, title);
      time_grid(cr, box, seconds, false);
      waveform(cr, box, *samples, full_scale, {0.25, 0.25, 0.25}, 1.0);
      y += kWavePanel + kGap;
    }
    for (const std::vector<PlotTrace>& variant : variants) {
      Box box{kLeft, y, panel_w, kGainPanel};
      // Each variant must hold at least one trace. The title drops what follows the last comma, so
      // "soft, left" becomes "soft"; a label without a comma is kept whole.
      const std::string& label = variant.front().label;
      frame(cr, box, "Gain over time (5 ms), " + label.substr(0, label.rfind(',')));
      time_grid(cr, box, seconds, true);
      // left sets the time axis and is also the reference for a trace without an input of its own,
      // so traces of the right channel must carry theirs.
      gain_panel(cr, box, left, variant, sample_rate);
      y += kGainPanel + kGap;
    }
  });
}
