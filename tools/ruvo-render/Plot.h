#pragma once

#include <filesystem>
#include <string>
#include <vector>

// One rendering of the demo, as the plot shows it.
struct PlotTrace {
  std::string label;
  std::vector<double> output;
};

// Writes a PNG: the input waveform, each output over the input, and the
// gain each setting applied over time (the output's short-term level
// against the input's, in dB).
void write_plot_png(const std::filesystem::path& path, const std::vector<double>& input,
                    const std::vector<PlotTrace>& traces, int sample_rate);

// Short-term gain in dB of `output` against `input`, one value per window of
// `window` samples; NaN where the input is too quiet to say.
std::vector<double> short_term_gain_db(const std::vector<double>& input, const std::vector<double>& output,
                                       size_t window);
