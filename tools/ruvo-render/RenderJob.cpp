/*
 * Renders one input into one output: chunks of interleaved samples are read, shaped in place and
 * written, and the output is committed at the end. render_file wraps this and turns exceptions
 * into the result's error text. The progress counters, which are atomic, are the state shared with
 * other jobs.
 */
#include "tools/ruvo-render/RenderJob.h"

#include "tools/ruvo-render/InputSound.h"
#include "tools/ruvo-render/RenderError.h"
#include "tools/ruvo-render/SoundFiles.h"

#include <algorithm>
#include <new>

std::string count_of(int64_t n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

namespace {

void render(const FileJob& job, const RenderSettings& s, RenderProgress& progress, RenderResult& result) {
  InputSound input(job.input, job.input_fd);
  const bool named_output = job.output != "-";
  const SoundFormat out_format = output_format_for(named_output ? job.output : job.input, input.format(),
                                                   s.float_output, input.frames(), job.keep_input_type);
  const int channels = input.format().channels;
  const int rate = input.format().sample_rate;
  // One instance per channel, or with --link one over all of them.
  const int width = s.link ? channels : 1;
  std::vector<ChannelShaper> shapers;
  try {
    // For stereo, unlinked instances start at channels 0 and 1; a linked one starts at 0 and
    // covers both.
    for (int c = 0; c < channels; c += width) shapers.emplace_back(rate, s.block, s.single_precision, s.shaping, width);
  } catch (const RenderError& e) {
    throw RenderError("cannot render " + input.name() + ": " + e.what());
  }

  SoundOutput output(job.output, job.output_fd, out_format);
  // A whole number of blocks, so that a full chunk is never cut into a short block: a block of 512
  // gives 8192 frames, 3000 gives 6000, and 10000 gives one block of 10000.
  const int64_t chunk = s.block * int64_t{std::max(1, 8192 / s.block)};
  std::vector<double> interleaved(static_cast<size_t>(chunk * channels));
  int64_t done = 0;
  for (int64_t got; (got = input.read(interleaved.data(), chunk)) > 0;) {
    for (size_t k = 0; k < shapers.size(); ++k)
      shapers[k].process(interleaved.data(), channels, static_cast<int>(k) * width, got);
    output.write(interleaved.data(), got);
    done += got;
    // The division truncates for each chunk: 8192 frames at 44100 Hz add 185759 microseconds, so
    // the sum can end slightly below the true length.
    progress.audio_microseconds += got * 1000000 / rate;
  }

  const std::string shortfall = input.shortfall();
  // Thrown before commit, so a strict job does not commit an output made from a short input.
  if (!shortfall.empty() && s.strict) throw RenderError(shortfall + " (--strict)");
  if (!shortfall.empty()) result.warnings.push_back(shortfall);
  for (std::string& w : output.commit()) result.warnings.push_back(std::move(w));
  if (output.clipped_samples() > 0)
    result.warnings.push_back(output.label() + ": " + count_of(output.clipped_samples(), "sample", "samples") +
                              " beyond full scale " + (output.clipped_samples() == 1 ? "was" : "were") +
                              " clipped (--float-output keeps them)");
  result.frames = done;
  result.sample_rate = rate;
  result.format = out_format.describe();
  // Set last, so that an exception anywhere above leaves ok false.
  result.ok = true;
}

}  // namespace

RenderResult render_file(const FileJob& job, const RenderSettings& settings, RenderProgress& progress) {
  RenderResult result;
  try {
    render(job, settings, progress, result);
  } catch (const std::bad_alloc&) {
    result.error = "not enough memory to render '" + job.input + "'";
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  // Failed jobs count too; otherwise the number of files done would never reach the total.
  ++progress.files_done;
  return result;
}
