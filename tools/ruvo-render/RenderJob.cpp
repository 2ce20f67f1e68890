#include "tools/ruvo-render/RenderJob.h"

#include "tools/ruvo-render/RenderError.h"
#include "tools/ruvo-render/SoundFiles.h"

#include <algorithm>

std::string count_of(int64_t n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

namespace {

std::string output_label(const std::string& output) { return output == "-" ? "standard output" : "'" + output + "'"; }

void render(const std::string& input_path, const std::string& output_path, const RenderSettings& s,
            RenderProgress& progress, RenderResult& result) {
  InputSound input(input_path);
  const SoundFormat out_format =
      output_format_for(output_path == "-" ? input_path : output_path, input.format(), s.float_output);
  const int channels = input.format().channels;
  const int rate = input.format().sample_rate;
  // One instance per channel, or with --link one over all of them.
  const int width = s.link ? channels : 1;
  std::vector<ChannelShaper> shapers;
  for (int c = 0; c < channels; c += width) shapers.emplace_back(rate, s.block, s.single_precision, s.shaping, width);

  SoundOutput output(output_path, out_format);
  const int64_t chunk = s.block * int64_t{std::max(1, 8192 / s.block)};
  std::vector<double> interleaved(static_cast<size_t>(chunk * channels));
  int64_t done = 0;
  for (;;) {
    const int64_t got = input.read(interleaved.data(), chunk);
    if (got == 0) break;
    for (size_t k = 0; k < shapers.size(); ++k)
      shapers[k].process(interleaved.data(), channels, static_cast<int>(k) * width, got);
    output.write(interleaved.data(), got);
    done += got;
    progress.audio_microseconds += got * 1000000 / rate;
  }

  const int64_t declared = std::max(input.declared_frames(), input.frames());
  if (done < declared) {
    const std::string shortfall = input.name() + " is shorter than its header says: " + std::to_string(done) + " of " +
                                  count_of(declared, "frame", "frames") + " are there";
    if (s.strict) throw RenderError(shortfall + " (--strict)");
    result.warnings.push_back(shortfall);
  }
  output.commit();
  if (output.clipped_samples() > 0)
    result.warnings.push_back(output_label(output_path) + ": " +
                              count_of(output.clipped_samples(), "sample", "samples") + " beyond full scale " +
                              (output.clipped_samples() == 1 ? "was" : "were") +
                              " clipped (--float-output keeps them)");
  result.frames = done;
  result.sample_rate = rate;
  result.format = out_format.describe();
  result.ok = true;
}

}  // namespace

RenderResult render_file(const std::string& input, const std::string& output, const RenderSettings& settings,
                         RenderProgress& progress) {
  RenderResult result;
  try {
    render(input, output, settings, progress, result);
  } catch (const std::exception& e) {
    result.ok = false;
    result.error = e.what();
  }
  ++progress.files_done;
  return result;
}
