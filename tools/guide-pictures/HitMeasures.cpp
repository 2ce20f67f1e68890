/*
 * Measures what the effect did to each drum hit by comparing input and output sample by sample.
 * Fixed time windows pick out the hits; within each, the gain is followed in dB, and the tail is
 * judged by energy instead. A last pass over the whole excerpt gives the overall extremes. The
 * output must be at least as long as the input.
 */
#include "tools/guide-pictures/HitMeasures.h"

#include "tools/ruvo-render/DemoSignal.h"

#include <algorithm>
#include <cmath>

namespace {

struct Hit {
  const char* name;
  double start_ms, length_ms;
  bool tail;
};

// The windows do not overlap. The hat's 100 ms is too short for the tail measure, which runs to
// 200 ms.
const Hit kHits[] = {{"kick", 0, 240, true}, {"hat", 250, 100, false}, {"snare", 500, 240, true}};

// Input below this (-80 dBFS) makes the ratio meaningless rounding.
constexpr double kAudible = 1e-4;

// The input must not be zero; callers skip samples below kAudible first. Half the amplitude gives
// -6.02 dB.
double gain_db(double in, double out) { return 20.0 * std::log10(std::fabs(out / in)); }

// Compares summed energy over [from, to), so quiet samples need no skipping, but the range must
// hold some input energy.
double level_change_db(const std::vector<double>& in, const std::vector<double>& out, size_t from, size_t to) {
  double e_in = 0, e_out = 0;
  for (size_t i = from; i < to; ++i) {
    e_in += in[i] * in[i];
    e_out += out[i] * out[i];
  }
  return 10.0 * std::log10(e_out / e_in);
}

}  // namespace

std::vector<double> guide_excerpt(int rate) { return synthesize_drum_demo(rate, 1.0); }

std::vector<Figure> measure_hits(const std::vector<double>& in, const std::vector<double>& out, int rate) {
  std::vector<Figure> figures;
  // Clamped to the input's length, so a window past the end is empty instead of reading beyond it.
  auto sample_at = [&](double ms) { return std::min(in.size(), static_cast<size_t>(ms * rate / 1000.0)); };
  auto ms_of = [&](size_t i, double start_ms) { return i * 1000.0 / rate - start_ms; };
  for (const Hit& h : kHits) {
    const std::string prefix = std::string(h.name) + ".";
    double peak = 0, peak_ms = 0, loudest = 0;
    double first = -1, last = -1;
    for (size_t i = sample_at(h.start_ms); i < sample_at(h.start_ms + h.length_ms); ++i) {
      loudest = std::max(loudest, std::fabs(in[i]));
      if (std::fabs(in[i]) < kAudible) continue;
      const double g = gain_db(in[i], out[i]);
      // Compared by size but stored with its sign: -7 dB replaces +5 dB. On a tie the earlier
      // moment stays.
      if (std::fabs(g) > std::fabs(peak)) peak = g, peak_ms = ms_of(i, h.start_ms);
      if (std::fabs(g) >= 1.0) {
        if (first < 0) first = ms_of(i, h.start_ms);
        // Moves on with each such sample, so the span from first to last may include moments
        // closer to 0 dB.
        last = ms_of(i, h.start_ms);
      }
    }
    figures.push_back({prefix + "input_peak_dbfs", 20.0 * std::log10(loudest)});
    figures.push_back({prefix + "peak_db", peak});
    figures.push_back({prefix + "peak_ms", peak_ms});
    if (first >= 0) {
      figures.push_back({prefix + "from_ms", first});
      figures.push_back({prefix + "to_ms", last});
    }
    if (h.tail)
      figures.push_back(
          {prefix + "tail_db", level_change_db(in, out, sample_at(h.start_ms + 50), sample_at(h.start_ms + 200))});
  }
  // Starting at 0 means max_db is never negative and min_db never positive.
  double lo = 0, hi = 0;
  for (size_t i = 0; i < in.size(); ++i)
    if (std::fabs(in[i]) >= kAudible) {
      lo = std::min(lo, gain_db(in[i], out[i]));
      hi = std::max(hi, gain_db(in[i], out[i]));
    }
  figures.push_back({"max_db", hi});
  figures.push_back({"min_db", lo});
  return figures;
}
