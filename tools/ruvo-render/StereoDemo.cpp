/*
 * Synthesizes a two-channel test signal, shapes it twice with the same settings, and measures how
 * far the two channels' gains drift apart each time. One pass gives each channel a shaper of its
 * own; the other hands both channels to one shaper built for two. Signals stay interleaved for
 * shaping and for the WAV files, then are split per channel for the plot and the gain figures. A
 * path joins the caller's list only after its file is written.
 */
#include "tools/ruvo-render/StereoDemo.h"

#include "tools/ruvo-render/DemoSignal.h"
#include "tools/ruvo-render/Plot.h"
#include "tools/ruvo-render/Shaping.h"
#include "tools/ruvo-render/SoundFiles.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

// The step of 2 ties this to two-channel frames: channel 0 takes samples 0, 2, 4, channel 1 takes
// 1, 3, 5.
std::vector<double> channel_of(const std::vector<double>& interleaved, int channel) {
  std::vector<double> out;
  for (size_t i = static_cast<size_t>(channel); i < interleaved.size(); i += 2) out.push_back(interleaved[i]);
  return out;
}

// The largest difference in dB between the gains the two channels got,
// sample by sample (output over input, where both inputs are clear of zero).
double largest_gain_difference_db(const std::vector<PlotTrace>& channels) {
  double largest = 0;
  for (size_t i = 0; i < channels[0].input.size(); ++i) {
    const double in_left = channels[0].input[i], in_right = channels[1].input[i];
    // Near zero the division would blow up, so samples under 0.001 in either channel are left out.
    if (std::fabs(in_left) < 1e-3 || std::fabs(in_right) < 1e-3) continue;
    const double ratio = (channels[0].output[i] / in_left) / (channels[1].output[i] / in_right);
    // Gains of 2 and 1 give a ratio of 2, about 6.02 dB; swapped, 0.5 gives -6.02, and the
    // absolute value makes both count alike.
    largest = std::max(largest, std::fabs(20.0 * std::log10(ratio)));
  }
  return largest;
}

}  // namespace

void render_stereo_demo(const fs::path& dir, int block, bool single_precision, std::vector<fs::path>& written) {
  const std::vector<double> input = synthesize_stereo_demo(kRate, 3.0);
  // The attack boost of the mono demo.
  const ResolvedSettings boost = resolve_settings({"Serial Shaper", {"Slope=0.7", "Threshold=-38"}}, nullptr);
  const int64_t frames = static_cast<int64_t>(input.size() / 2);

  // Shaping works in place, so each variant needs its own copy; the untouched input is later
  // divided out.
  std::vector<double> copies = input, linked = input;
  for (int c = 0; c < 2; ++c) ChannelShaper(kRate, block, single_precision, boost).process(copies.data(), 2, c, frames);
  ChannelShaper(kRate, block, single_precision, boost, 2).process(linked.data(), 2, 0, frames);

  const SoundFormat wav{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kRate};
  const std::pair<const char*, const std::vector<double>*> files[] = {
      {"demo-stereo-input.wav", &input}, {"demo-stereo-copies.wav", &copies}, {"demo-stereo-linked.wav", &linked}};
  for (const auto& [name, samples] : files) {
    SoundOutput out((dir / name).string(), -1, wav);
    out.write(samples->data(), frames);
    out.commit();
    written.push_back(dir / name);
  }

  const std::vector<double> left = channel_of(input, 0), right = channel_of(input, 1);
  std::vector<std::vector<PlotTrace>> variants;
  const std::pair<const char*, const std::vector<double>*> renders[] = {
      {"two mono copies", &copies}, {"RuvoTransientShaper Stereo (linked)", &linked}};
  for (const auto& [label, output] : renders)
    variants.push_back({{std::string(label) + ", left", channel_of(*output, 0), left},
                        {std::string(label) + ", right", channel_of(*output, 1), right}});
  write_stereo_plot_png(dir / "demo-stereo.png", left, right, variants, kRate);
  written.push_back(dir / "demo-stereo.png");

  std::printf("Stereo demo: 3 s of hits on the left, the right and both, over a quiet pad, with an attack boost.\n");
  for (size_t k = 0; k < variants.size(); ++k)
    std::printf("  %s: the channels' gains at most %.2f dB apart\n", renders[k].first,
                largest_gain_difference_db(variants[k]));
}
