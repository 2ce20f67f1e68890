#pragma once

#include <filesystem>
#include <string>
#include <vector>

// One rendering of the demo, as the plot shows it: an output and, when it
// is not the plot's input, the input it came from.
struct PlotTrace {
  std::string label;
  std::vector<double> output;
  std::vector<double> input;
};

// Writes a PNG: the input waveform, each output over the input, and the
// gain each setting applied over time (the output's short-term level
// against the input's, in dB).
void write_plot_png(const std::filesystem::path& path, const std::vector<double>& input,
                    const std::vector<PlotTrace>& traces, int sample_rate);

// Writes a PNG of a stereo demo: both input channels, then for each
// variant the gain each channel got over time (each trace carries its
// channel's input). variants[k] holds the left and the right trace.
void write_stereo_plot_png(const std::filesystem::path& path, const std::vector<double>& left,
                           const std::vector<double>& right, const std::vector<std::vector<PlotTrace>>& variants,
                           int sample_rate);

// Short-term gain in dB of `output` against `input`, one value per window of
// `window` samples; NaN where the input is too quiet to say.
std::vector<double> short_term_gain_db(const std::vector<double>& input, const std::vector<double>& output,
                                       size_t window);
